"""How many pictures each word step of each sound can draw on, by the word steps' own rules."""
import re

from . import ipa as I

WORD_STEPS = [("word-i", "initial", False), ("word-f", "final", False), ("wordm-i", "initial", True),
              ("wordm-f", "final", True), ("wordm-m", "medial", True)]
NO_CLUSTER_STEP = {"J", "CH", "DH", "ZH"}
# The least each step should hold for a child; where English has few words a child knows and a
# picture shows (initial /z/, final /ʒ/, /ð/ outside the middle of words …) the floor is lower.
FLOOR = {"word": 10, "clusters": 5}
THIN = {("ZH", "word-f"): 3, ("ZH", "wordm-f"): 6, ("DH", "word-i"): 6, ("DH", "wordm-i"): 0,
        ("DH", "word-f"): 5, ("DH", "wordm-f"): 1, ("TH", "wordm-f"): 6, ("NG", "wordm-f"): 8,
        ("V", "wordm-f"): 8, ("J", "wordm-f"): 10, ("Y", "wordm-m"): 6, ("Y", "wordm-i"): 8,
        ("H", "clusters"): 3, ("Y", "clusters"): 3, ("W", "clusters"): 5, ("NG", "clusters"): 5,
        ("Z", "wordm-i"): 7, ("Z", "word-i"): 4, ("CH", "wordm-f"): 8,
        # Most longer words with a medial /θ/ or a final /b/ have it next to another consonant
        # (bathtub, birthday, light bulb), which makes them cluster words.
        ("TH", "wordm-m"): 9, ("B", "wordm-f"): 9}


def is_a_word(word):
    w = word.lower().strip()
    if re.search(r"\d|_", w) or w.endswith(" copy"):
        return False
    return len(re.split(r"[\s\-]+", w)) < 3


def counts(pictures, vocab_fits):
    """{(sound, step): number of usable pictures}"""
    out = {}
    for sound in I.SOUNDS:
        for step, pos, multi in WORD_STEPS:
            if (sound, pos) in I.IMPOSSIBLE:
                continue
            out[(sound, step)] = sum(
                1 for p in pictures
                if p["active"] and vocab_fits(p) and is_a_word(p["word"])
                and (p["syllables"] >= 2) == multi
                and {"sound": sound, "position": pos} in p["sounds"]
                and not I.is_cluster_word(p["word"], p["ipa"], sound))
        if sound not in NO_CLUSTER_STEP:
            out[(sound, "clusters")] = sum(
                1 for p in pictures
                if p["active"] and vocab_fits(p) and is_a_word(p["word"])
                and any(t["sound"] == sound for t in p["sounds"])
                and I.is_cluster_word(p["word"], p["ipa"], sound))
    return out


def floor(sound, step):
    return THIN.get((sound, step), FLOOR["clusters" if step == "clusters" else "word"])


def table(c):
    steps = [s for s, _, _ in WORD_STEPS] + ["clusters"]
    lines = ["sound " + " ".join(f"{s:>8}" for s in steps)]
    for sound in I.SOUNDS:
        cells = []
        for s in steps:
            n = c.get((sound, s))
            cells.append(f"{'-' if n is None else (str(n) + ('!' if n < floor(sound, s) else '')):>8}")
        lines.append(f"{sound:5} " + " ".join(cells))
    return "\n".join(lines)
