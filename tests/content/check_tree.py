#!/usr/bin/env python3
"""The consistency check over the generated content tree, and (with --decode) that every
recording decodes as audio of a plausible length and every picture decodes.

    check_tree.py --data content/data --emoji content/node_modules/@twemoji/svg --tree BUILD/content/tree [--decode]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "content", "tools"))
from contentlib import build, check  # noqa: E402
from contentlib.pictures import Emoji  # noqa: E402

# Plausible lengths (seconds) by folder: a word or syllable is short, a story line longer.
LENGTHS = [("story-audio-v6/", 0.4, 9.0), ("sentences/", 0.6, 7.0), ("adult-sentences/", 0.6, 7.0),
           ("phrases/", 0.4, 5.0), ("anatomy/", 1.0, 9.0), ("", 0.15, 3.5)]


def problems_in(content, tree):
    return check.data_problems(content) + check.content_problems(content) + check.tree_problems(content, tree)


def missing_file_is_caught(content, tree):
    """A copy of the tree without one registered picture must fail the check with that file."""
    registry = content.modules["data/default-data.json"]["fileRegistry"]
    victim = "dev-pictures/" + sorted(registry.values())[0]
    with tempfile.TemporaryDirectory() as copy:
        for root, _, files in os.walk(tree):
            for f in files:
                rel = os.path.relpath(os.path.join(root, f), tree)
                if rel != victim:
                    os.makedirs(os.path.join(copy, os.path.dirname(rel)), exist_ok=True)
                    os.symlink(os.path.join(root, f), os.path.join(copy, rel))
        found = check.tree_problems(content, copy)
    return any(victim in p for p in found), victim


def decode_problems(tree):
    out, mp3, images, svgs = [], [], [], []
    for root, _, files in os.walk(tree):
        for f in files:
            path = os.path.join(root, f)
            (mp3 if f.endswith(".mp3") else images if f.endswith((".jpg", ".gif")) else svgs if f.endswith(".svg") else []).append(path)
    for i in range(0, len(mp3), 400):
        batch = mp3[i:i + 400]
        res = subprocess.run(["soxi", "-D"] + batch, capture_output=True, text=True)
        durations = res.stdout.split()
        if res.returncode != 0 or len(durations) != len(batch):
            out.append(f"soxi failed on a batch starting at {batch[0]}: {res.stderr.strip()[:200]}")
            continue
        for path, d in zip(batch, durations):
            rel = os.path.relpath(path, os.path.join(tree, "dev-pictures"))
            lo, hi = next((lo, hi) for prefix, lo, hi in LENGTHS if rel.startswith(prefix))
            if not lo <= float(d) <= hi:
                out.append(f"{rel}: {float(d):.2f} s is outside {lo}–{hi} s")
    for i in range(0, len(images), 400):
        batch = images[i:i + 400]
        res = subprocess.run(["identify", "-format", "%w %h\n"] + [p + "[0]" for p in batch], capture_output=True, text=True)
        sizes = res.stdout.split("\n")[:-1]
        if res.returncode != 0 or len(sizes) != len(batch):
            out.append(f"identify failed on a batch starting at {batch[0]}: {res.stderr.strip()[:200]}")
            continue
        out += [f"{p}: decodes as {s}" for p, s in zip(batch, sizes) if min(map(int, s.split())) < 100]
    for path in svgs:
        try:
            ET.parse(path)
        except ET.ParseError as e:
            out.append(f"{path}: {e}")
    print(f"decoded {len(mp3)} recordings, {len(images)} pictures, {len(svgs)} drawings")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--emoji", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--decode", action="store_true")
    args = ap.parse_args()
    if args.decode:
        problems = decode_problems(args.tree)
    else:
        content = build.Content(args.data, Emoji(args.emoji))
        content.finish()
        problems = problems_in(content, args.tree)
        caught, victim = missing_file_is_caught(content, args.tree)
        if not caught:
            problems.append(f"the check did not notice that {victim} was missing")
    for p in problems:
        print(p)
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
