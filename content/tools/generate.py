#!/usr/bin/env python3
"""Builds the content tree from the authored sources in content/data.

    generate.py --data content/data --emoji node_modules/@twemoji/svg --out BUILD/content/tree
                --cache BUILD/content/cache [--jobs N] [--stamp FILE]

The data modules are written as JSON under data/; pictures and recordings come from the
media cache (made there first when missing). The whole tree is checked before the stamp is
written, so a content set that breaks a rule never reaches the program.
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from contentlib import build, check, media, review  # noqa: E402
from contentlib.pictures import Emoji  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--emoji", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--cache", required=True)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--stamp")
    ap.add_argument("--review", help="folder for the picture review sheets (a build artefact)")
    args = ap.parse_args()

    started = time.time()
    emoji = Emoji(args.emoji)
    content = build.Content(args.data, emoji)
    content.finish()
    problems = check.data_problems(content) + check.content_problems(content)
    if problems:
        for p in problems:
            print("content: " + p, file=sys.stderr)
        sys.exit(f"content: {len(problems)} problem(s) in the sources")

    version = json.load(open(os.path.join(args.emoji, "package.json")))["version"]
    maker = media.Maker(args.cache, emoji, args.jobs, "twemoji-" + version)
    where = maker.make_all(content.media)
    problems = check.recording_problems(content.media, where) + check.story_problems(content, where)
    if problems:
        for p in problems:
            print("content: " + p, file=sys.stderr)
        sys.exit(f"content: {len(problems)} problem(s) in the recordings")
    data_files = content.write_data(args.out)
    media.link_tree(where, args.out, keep=data_files)

    problems = check.tree_problems(content, args.out)
    if problems:
        for p in problems:
            print("content: " + p, file=sys.stderr)
        sys.exit(f"content: {len(problems)} problem(s) in the generated tree")
    if args.review:
        sheets, drawn = review.write(content, where, args.review, args.jobs)
        print(f"content: {sheets} review sheets in {args.review} ({drawn} drawn)", flush=True)
    print(f"content: tree ready in {time.time() - started:.1f} s", flush=True)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write(f"{len(where)} media files\n")


if __name__ == "__main__":
    main()
