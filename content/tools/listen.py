#!/usr/bin/env python3
"""An outside ear on the word recordings: a machine listener (pocketsphinx with its US English
model) picks, for every word recording of the library, the library word it hears from the
closed list of all library words. The same words said by the same voice from plain text
(the synthesiser's own reading, not trimmed) are the anchor. Prints the rate of words heard
right per sound and per sound and position; asserts nothing.

    listen.py --data content/data --tree BUILD/content/tree [--work DIR] [--jobs N]

Needs the Debian packages pocketsphinx and pocketsphinx-en-us (scripts/bootstrap.sh).
"""
import argparse
import collections
import concurrent.futures as cf
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from contentlib import festival  # noqa: E402
from contentlib import ipa as I  # noqa: E402
from contentlib.library import Library  # noqa: E402
from contentlib.names import voice_slug  # noqa: E402
from contentlib.sources import read_json  # noqa: E402

MODEL = "/usr/share/pocketsphinx/model/en-us"
# Our phones in the listener's phone set (CMU).
CMU = {"ax": "AH", "hh": "HH"}


def cmu_phones(pron):
    out = []
    for _, ph in I.festival_syllables(pron):
        out += [CMU.get(p, p.upper()) for p in ph]
    return out


def token(word):
    """The word as one grammar token: letters only, parts joined by an underscore."""
    return "_".join(re.findall(r"[a-z0-9]+", word.lower()))


def dictionary(library):
    """Pronunciations for each token: the authored one, and the model's own dictionary's."""
    cmudict = collections.defaultdict(list)
    with open(os.path.join(MODEL, "cmudict-en-us.dict"), encoding="utf-8") as f:
        for line in f:
            head, *phones = line.split()
            cmudict[re.sub(r"\(\d+\)$", "", head)].append(phones)
    entries = {}
    for word, e in library.by_word.items():
        t = token(word)
        prons = [cmu_phones(e["pron"])]
        parts = word.replace("-", " ").split()
        if all(p in cmudict for p in parts):
            combos = [[]]
            for p in parts:
                combos = [c + v for c in combos for v in cmudict[p][:2]]
            prons += combos[:4]
        unique = []
        for p in prons:
            if p not in unique:
                unique.append(p)
        entries[t] = unique
    return entries


def write_model(entries, folder):
    dic, gram = os.path.join(folder, "words.dict"), os.path.join(folder, "words.gram")
    with open(dic, "w") as f:
        for t, prons in sorted(entries.items()):
            for i, p in enumerate(prons):
                f.write(f"{t}{'' if i == 0 else f'({i + 1})'} {' '.join(p)}\n")
    with open(gram, "w") as f:
        f.write("#JSGF V1.0;\ngrammar words;\npublic <word> = " + " | ".join(sorted(entries)) + ";\n")
    return dic, gram


def to_wav(src, dest):
    subprocess.run(["sox", src, "-r", "16000", "-c", "1", "-b", "16", dest], check=True, capture_output=True)


def recognise(items, dic, gram, folder, jobs):
    """items: [(id, wav path)] → {id: word heard}."""
    chunks = [items[i::jobs] for i in range(jobs) if items[i::jobs]]

    def run(n, chunk):
        ctl = os.path.join(folder, f"list{n}.ctl")
        hyp = os.path.join(folder, f"out{n}.hyp")
        with open(ctl, "w") as f:
            for ident, wav in chunk:
                f.write(os.path.splitext(wav)[0] + f" 0 -1 {ident}\n")
        subprocess.run(["pocketsphinx_batch", "-hmm", os.path.join(MODEL, "en-us"), "-dict", dic,
                        "-jsgf", gram, "-ctl", ctl, "-cepdir", "/", "-cepext", ".wav", "-adcin", "yes",
                        "-adchdr", "44", "-hyp", hyp, "-logfn", "/dev/null"], check=True)
        out = {}
        for line in open(hyp):
            m = re.match(r"^(.*?)\s*\((\S+)(?:\s+-?\d+)?\)\s*$", line.strip())
            if m:
                out[m.group(2)] = m.group(1).strip()
        return out

    heard = {}
    with cf.ThreadPoolExecutor(jobs) as pool:
        for part in pool.map(lambda a: run(*a), enumerate(chunks)):
            heard.update(part)
    return heard


def anchors(library, folder, jobs):
    """The synthesiser reading each word as plain text, untrimmed: {token: wav}."""
    todo, out = [], {}
    for word in library.by_word:
        wav = os.path.join(folder, "anchor-" + token(word) + ".wav")
        out[token(word)] = wav
        if not os.path.exists(wav):
            todo.append((word, wav))

    def say(batch):
        with tempfile.TemporaryDirectory() as tmp:
            items = [(os.path.join(tmp, f"{i}.wav"), "text", w, 0.9) for i, (w, _) in enumerate(batch)]
            festival.synthesise(items)
            for (raw, *_), (_, wav) in zip(items, batch):
                to_wav(raw, wav)

    with cf.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(say, [todo[i:i + 40] for i in range(0, len(todo), 40)]))
    return out


def rates(library, heard):
    """{(sound, position or None): [right, total]} over the words with that tag."""
    table = collections.defaultdict(lambda: [0, 0])
    for word, e in library.by_word.items():
        t = token(word)
        if t not in heard:
            continue
        right = heard[t] == t
        for tag in e["record"]["sounds"]:
            for key in ((tag["sound"], tag["position"]), (tag["sound"], None)):
                table[key][0] += right
                table[key][1] += 1
        table[("all", None)][0] += right
        table[("all", None)][1] += 1
    return table


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "merrowind-listen"))
    ap.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 2))
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    library = Library(os.path.join(args.data, "library.tsv"), read_json(os.path.join(args.data, "word-lists.json")))
    dic, gram = write_model(dictionary(library), args.work)

    shipped = []
    for word, e in library.by_word.items():
        mp3 = os.path.join(args.tree, "dev-pictures", "words-v6", voice_slug(e["record"]["displayWord"]) + ".mp3")
        wav = os.path.join(args.work, "shipped-" + token(word) + ".wav")
        shipped.append((token(word), mp3, wav))
    with cf.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda a: to_wav(a[1], a[2]), shipped))
    got = rates(library, recognise([(t, w) for t, _, w in shipped], dic, gram, args.work, args.jobs))
    anchor_wavs = anchors(library, args.work, args.jobs)
    ref = rates(library, recognise(sorted(anchor_wavs.items()), dic, gram, args.work, args.jobs))

    def pct(cell):
        return f"{100 * cell[0] / cell[1]:5.1f} % of {cell[1]:4}" if cell[1] else "      -     "

    print("closed vocabulary over the library words; shipped recording vs the same word read as text")
    print(f"{'':10} {'shipped':>14}   {'text anchor':>14}")
    print(f"{'all words':10} {pct(got[('all', None)])}   {pct(ref[('all', None)])}")
    for sound in I.SOUNDS:
        print(f"{sound:10} {pct(got[(sound, None)])}   {pct(ref[(sound, None)])}")
        for pos in I.POSITIONS:
            if (sound, pos) in got:
                print(f"  {pos:8} {pct(got[(sound, pos)])}   {pct(ref[(sound, pos)])}")


if __name__ == "__main__":
    main()
