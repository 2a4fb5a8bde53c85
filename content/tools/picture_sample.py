#!/usr/bin/env python3
"""Draws a random sample of the pictures a picture step can show (child words not hard to
picture), the word under each, 20 to a sheet, for judging by eye as right, ambiguous or wrong.
Prints the words in sheet order; asserts nothing.

    picture_sample.py --data content/data --emoji content/node_modules/@twemoji/svg
                      --tree BUILD/content/tree --out DIR [--n 80] [--seed 29]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from contentlib import build, review  # noqa: E402
from contentlib.pictures import Emoji  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--emoji", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--n", type=int, default=80)
    ap.add_argument("--seed", type=int, default=29)
    args = ap.parse_args()
    content = build.Content(args.data, Emoji(args.emoji))
    content.finish()
    shown = [p for p in content.library.pictures if p["active"] and p["vocab"] == "child" and p["picEase"] != "hard"
             and p["sounds"]]
    sample = random.Random(args.seed).sample(shown, min(args.n, len(shown)))
    registry = content.modules["data/default-data.json"]["fileRegistry"]
    os.makedirs(args.out, exist_ok=True)
    print(f"{len(sample)} of {len(shown)} pictures a picture step can show (seed {args.seed})")
    for n in range(0, len(sample), review.PER_SHEET):
        part = sample[n:n + review.PER_SHEET]
        sheet = [(f"{n + i + 1} {p['displayWord']}", os.path.join(args.tree, "dev-pictures", registry[p["imageId"]]))
                 for i, p in enumerate(part)]
        path = os.path.join(args.out, f"sample-{n // review.PER_SHEET + 1}.jpg")
        review.draw(sheet, path)
        print(path + ": " + ", ".join(label for label, _ in sheet))


if __name__ == "__main__":
    main()
