"""The run-once library fixes, replayed over the seed. Every fix also runs on a fresh
database, so a seed that a fix would change means the first start silently changes the
content: the check reports each such picture."""
import copy
import re

from .library import display_word, normalise_list_word, pic_ease
from .names import voice_slug

VOCAB_V4_CHILD = {"these", "there", "rouge", "camouflage", "collage", "massage", "mirage"}
MEDIUM5 = {"shock", "dash", "guide", "them", "soothe"}


def replay(pictures, lists, voice_list):
    """[(fix id, word, what changed)] for every change the fixes would make to the seed."""
    voice = set(voice_list)
    adult_only = set(lists["adultOnly"])
    rare = set(lists["rareForChildren"])
    keep_k = set(lists["kMedialKeep"])
    capitalised = set(lists["capitalised"])
    changes = []
    for original in pictures:
        p = copy.deepcopy(original)
        w = normalise_list_word(p["word"])

        def note(fix, what):
            changes.append((fix, p["word"], what))

        kept = [t for t in p["sounds"] if (t["sound"], t["position"]) != ("K", "medial") or p["word"] in keep_k]
        if kept != p["sounds"]:
            note("k_medial_v1", "K-medial tag removed")
        if w in adult_only and p["vocab"] != "adult":
            note("vocab_v2", "vocab set to adult")
        if w in rare and p["vocab"] != "adult":
            note("vocab_v3", "vocab set to adult")
        if w in VOCAB_V4_CHILD and p["vocab"] != "child":
            note("vocab_v4", "vocab set to child")
        s = voice_slug(p.get("displayWord") or p["word"])
        if s in voice and p.get("audioId") != f"wv6_{s}" and not p.get("ownVoice"):
            note("voice_v6", f"sound set to wv6_{s}")
        if not p.get("picEase"):
            note("pic_ease_v1", "picture ease stored")
        elif p["picEase"] != pic_ease(p["word"], lists):
            note("pic_ease_v1", f"picture ease {p['picEase']} disagrees with the lists")
        if w in MEDIUM5 and p.get("picEase") != "medium":
            note("pic_ease_medium5_v1", "picture ease set to medium")
        if p.get("displayWord") != display_word(p["word"], capitalised):
            note("disp_clean_v1", f"display word {p.get('displayWord')!r} recomputed")
        if p["word"] == "zombie" and p.get("difficulty") == "easy":
            note("tags_v4", "zombie set to 2 syllables")
        if p["word"] == "vegetables" and (not p["sounds"] or p["sounds"][0] != {"sound": "V", "position": "initial"}):
            note("tags_v4", "V initial put first")
        if p["word"] == "vat" and (p.get("syllables") != 1 or p["sounds"][:1] != [{"sound": "V", "position": "initial"}]):
            note("tags_v4", "vat set to 1 syllable, V initial first")
        if p["word"] in ("seat-sit", "bus-ox", "cabbag roll", "button") or re.search(r" -cup", p["word"]):
            note("broken_pics_v1", "a named picture the fixes change")
    return changes
