#!/usr/bin/env python3
"""Authoring aid: fills the empty pronunciation column of a word table with the speech
synthesiser's own pronunciation, in the authored form ("ˈɹæ.bət"). Every drafted line is
printed so that it can be reviewed before it is committed; lines that already have a
pronunciation are left alone.

    content/tools/draft_ipa.py content/data/library.tsv [column]
"""
import re
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from contentlib import festival  # noqa: E402
from contentlib.ipa import FEST_IPA  # noqa: E402


def to_ipa(sylls):
    parts = []
    for stress, phones in sylls:
        out = ""
        for p in phones:
            if p == "ah":
                out += "ʌ" if stress else "ə"
            elif p == "er":
                out += "ɝ" if stress else "ɚ"
            else:
                out += FEST_IPA[p]
        parts.append(("ˈ" if stress and len(sylls) > 1 else "") + out)
    return ".".join(parts)


def main():
    path = sys.argv[1]
    col = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rows = [line.rstrip("\n").split("\t") for line in open(path, encoding="utf-8")]
    need = set()
    for r in rows:
        if r and not r[0].startswith("#") and (len(r) <= col or not r[col]):
            need.update(p for p in re.split(r"[\s\-]+", r[0].lower()) if p)
    lex = festival.lookup(sorted(need))
    for r in rows:
        if not r or r[0].startswith("#") or (len(r) > col and r[col]):
            continue
        parts = [p for p in re.split(r"[\s\-]+", r[0].lower()) if p]
        if not all(lex.get(p) for p in parts):
            print(f"no pronunciation for {r[0]!r}", file=sys.stderr)
            continue
        while len(r) <= col:
            r.append("")
        r[col] = " ".join(to_ipa(lex[p]) for p in parts)
        print(f"{r[0]}\t{r[col]}")
    with open(path, "w", encoding="utf-8") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")


if __name__ == "__main__":
    main()
