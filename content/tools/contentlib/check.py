"""The consistency check of the content set: the rules every picture, registry entry and
recording must keep. It runs when the tree is generated and again in the tests."""
import os
import re

from . import ipa as I
from .names import slug

_SLUG = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")


def data_problems(content):
    out = []
    for p in content.library.pictures:
        for t in p["sounds"]:
            if not I.tag_fits_ipa(t["sound"], t["position"], p["ipa"]):
                out.append(f"{p['word']}: tag {t['sound']}-{t['position']} is not in /{p['ipa']}/")
            if (t["sound"], t["position"]) in I.IMPOSSIBLE:
                out.append(f"{p['word']}: tag {t['sound']}-{t['position']} is a position the sound never takes")
        if p["sounds"] and (p["sound"], p["position"]) != (p["sounds"][0]["sound"], p["sounds"][0]["position"]):
            out.append(f"{p['word']}: primary tag differs from the first of its sounds")
    for rel in content.media:
        name = os.path.splitext(os.path.basename(rel))[0]
        if "/words-v6/" in rel or "/words/" in rel:
            if not _SLUG.match(name):
                out.append(f"{rel}: file name is not a slug")
    return out


def tree_problems(content, tree):
    out = []
    registry = content.modules["data/default-data.json"]["fileRegistry"]
    for media_id, rel in registry.items():
        if not os.path.isfile(os.path.join(tree, "dev-pictures", rel)):
            out.append(f"registry {media_id} → {rel}: no such file")
    for s in content.modules["data/voice-list.json"]:
        if not os.path.isfile(os.path.join(tree, "dev-pictures/words-v6", s + ".mp3")):
            out.append(f"voice list {s}: no recording")
    for p in content.library.pictures:
        if p["imageId"] not in registry:
            out.append(f"{p['word']}: picture id {p['imageId']} is not registered")
        if p["audioId"][4:] != slug(p["audioId"][4:]):
            out.append(f"{p['word']}: sound id {p['audioId']} is not a slug")
    return out
