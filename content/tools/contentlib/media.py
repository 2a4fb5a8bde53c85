"""Makes every media file of the tree once, keyed by a hash of its recipe, in parallel.

The cache folder holds one file per distinct recipe; the tree links to it. A recipe that is
already in the cache is not made again, so a rebuild only makes what changed.
"""
import concurrent.futures as cf
import hashlib
import json
import os
import shutil
import sys
import tempfile
import time

from . import pictures, speech

BATCH = {"speech": 40, "pictures": 16}


def key(recipe):
    kind = "speech" if recipe["kind"] == "speech" else "pictures"
    version = speech.VERSION if kind == "speech" else pictures.VERSION
    text = json.dumps(recipe, sort_keys=True, ensure_ascii=False)
    return kind, hashlib.sha256((version + "\n" + text).encode()).hexdigest()


class Maker:
    def __init__(self, cache, emoji, jobs, emoji_version):
        self.cache = cache
        self.emoji = emoji
        self.jobs = jobs
        self.emoji_version = emoji_version

    def artwork(self, recipe):
        """The artwork versions a picture recipe depends on: a word picture those of the sets
        it draws from, any other drawing Twemoji's (as its SVG is written out already)."""
        if recipe["kind"] != "emoji":
            return self.emoji_version
        sets = sorted({self.emoji.set_of(t) for t in recipe["emoji"]})
        if sets == ["twemoji"]:
            return self.emoji_version
        return " ".join(self.emoji.version(s) for s in sets)

    def cached_path(self, recipe, ext):
        kind, h = key(dict(recipe, artwork=self.artwork(recipe)) if recipe["kind"] != "speech" else recipe)
        return os.path.join(self.cache, kind, h[:2], h + ext)

    def make_all(self, media):
        """media: {tree path: recipe}. Returns {tree path: cached file}."""
        where, todo = {}, {"speech": {}, "pictures": {}}
        for path, recipe in media.items():
            ext = os.path.splitext(path)[1]
            cached = self.cached_path(recipe, ext)
            where[path] = cached
            if not os.path.exists(cached):
                kind = "speech" if recipe["kind"] == "speech" else "pictures"
                todo[kind][cached] = recipe
        total = sum(len(v) for v in todo.values())
        print(f"content: {len(media)} media files, {len(set(where.values()))} distinct, {total} to make", flush=True)
        if total:
            self._run(todo)
        return where

    def _run(self, todo):
        tasks = []
        for kind, items in todo.items():
            entries = [(r, p) for p, r in items.items()]
            for p in {os.path.dirname(p) for _, p in entries}:
                os.makedirs(p, exist_ok=True)
            size = BATCH[kind]
            tasks += [(kind, entries[i:i + size]) for i in range(0, len(entries), size)]
        done, started = 0, time.time()
        with cf.ThreadPoolExecutor(self.jobs) as pool:
            futures = [pool.submit(self._one, kind, batch) for kind, batch in tasks]
            for f in cf.as_completed(futures):
                f.result()
                done += 1
                if done % 25 == 0 or done == len(futures):
                    print(f"content: {done}/{len(futures)} batches ({time.time() - started:.0f} s)", flush=True)

    def _one(self, kind, batch):
        with tempfile.TemporaryDirectory(prefix="mw-content-") as tmp:
            if kind == "speech":
                speech.render(batch, tmp)
            else:
                pictures.render(batch, tmp, self.emoji)


def link_tree(where, tree, keep=()):
    """Puts every media file into the tree (hard links into the cache) and removes files that
    are no longer part of the content set, except the paths in keep."""
    wanted = set(where) | set(keep)
    for root, _, files in os.walk(tree):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), tree)
            if rel not in wanted:
                os.remove(os.path.join(root, f))
    for rel, cached in where.items():
        dest = os.path.join(tree, rel)
        if os.path.exists(dest) and os.path.samefile(dest, cached):
            continue
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        if os.path.exists(dest):
            os.remove(dest)
        try:
            os.link(cached, dest)
        except OSError:
            shutil.copyfile(cached, dest)
