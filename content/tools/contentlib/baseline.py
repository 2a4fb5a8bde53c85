"""The sound baseline's word lists (SOUND_BASELINE_DATA), the guided assessment's fallback
probe words (PROBE_WORDS) and the stimulability syllables with their recordings."""
import os

from . import ipa as I
from . import syllables
from .sources import SourceError, col, read_tsv

EASE = {**{s: "any" for s in "P B H M W Y".split()}, **{s: "back" for s in "K G NG R".split()},
        **{s: "rounded" for s in "SH ZH CH J".split()}}
EASE_TEXT = {"any": "any vowel", "front": "front vowels (ee, ih, ay)",
             "back": "back vowels (ah, oh, oo)", "rounded": "rounded vowels (oo, oh, aw)"}
EASY_VOWELS = {"front": {"i", "ɪ", "eɪ"}, "back": {"ɑ", "oʊ", "u", "ɔ", "ʊ"},
               "rounded": {"u", "oʊ", "ɔ", "ʊ"}}


def ease_of(sound):
    return EASE.get(sound, "front")


def next_to_easy_vowel(sound, position, ipa):
    ease = ease_of(sound)
    if ease == "any":
        return True
    ph = I.phonemes(ipa)
    target = I.SOUND_IPA[sound]
    spots = [i for i, p in enumerate(ph) if p == target]
    if not spots:
        return False
    i = spots[0] if position == "initial" else spots[-1] if position == "final" else (spots[1:-1] or spots)[0]
    near = {ph[j] for j in (i - 1, i + 1) if 0 <= j < len(ph)}
    return bool(near & EASY_VOWELS[ease])


def add(content):
    data = content.data
    per_sound = {}
    for line, cols in read_tsv(os.path.join(data, "baseline-sounds.tsv"), 3):
        per_sound[cols[0]] = {"traps": col(cols, 1).split(), "stim": col(cols, 2).split()}
    words = {s: [] for s in I.SOUNDS}
    for line, cols in read_tsv(os.path.join(data, "baseline.tsv"), 3):
        sound, word, pos = cols[0], cols[1], cols[2]
        entry = content.library.by_word.get(word)
        where = f"baseline.tsv:{line}"
        if not entry:
            raise SourceError(f"{where}: {word!r} is not a library word")
        rec = entry["record"]
        if {"sound": sound, "position": pos} not in rec["sounds"]:
            raise SourceError(f"{where}: {word!r} has no {sound} {pos} tag")
        item = {"w": word, "ipa": rec["ipa"], "pos": pos, "pic": entry["path"],
                "easy": next_to_easy_vowel(sound, pos, rec["ipa"])}
        if col(cols, 3):
            item["note"] = cols[3]
        words[sound].append(item)

    base = {}
    for s in I.SOUNDS:
        ease = ease_of(s)
        base[s] = {"ipa": I.SOUND_IPA[s], "ease": ease, "easeText": EASE_TEXT[ease],
                   "traps": per_sound[s]["traps"], "stim": per_sound[s]["stim"],
                   "words": _interleave(words[s])}
    content.modules["data/baseline-data.json"] = base
    content.modules["data/probe-words.json"] = {
        s: {p: [w["w"] for w in words[s] if w["pos"] == p][:3]
            for p in I.POSITIONS if (s, p) not in I.IMPOSSIBLE}
        for s in I.SOUNDS}
    _stimulability(content, base)


def _interleave(items):
    """First initial word, first medial, first final, second initial, … (positions that have
    run out are skipped)."""
    by = {p: [w for w in items if w["pos"] == p] for p in I.POSITIONS}
    out = []
    while any(by.values()):
        for p in I.POSITIONS:
            if by[p]:
                out.append(by[p].pop(0))
    return out


def _stimulability(content, base):
    """Every stimulability syllable is a tier item of the TV or VT table with a recording in
    syllables/tv or syllables/vt."""
    tiers = {"TV": {}, "VT": {}}
    for s in I.SOUNDS:
        for family, codes in syllables.items(s).items():
            if family in ("tv", "vt"):
                for code in codes:
                    tiers[family.upper()][code] = syllables.ipa_of(family, code)
        for syl in base[s]["stim"]:
            family = "tv" if I.phonemes(syl)[0] in I.CONSONANTS else "vt"
            code = syllables.code_of_ipa(syl)
            tiers[family.upper()][code] = syllables.ipa_of(family, code)
            content.dev(f"syllables/{family}/{code}.mp3", syllables.recipe(family, code))
    content.modules["data/syllable-data.json"] = {
        "SYL_TIERS": {
            "TV": {"1": {"name": "Facilitative Monophthongs",
                         "items": [[ipa, code] for code, ipa in sorted(tiers["TV"].items())]}},
            "VT": {"1": {"name": "Facilitative Monophthongs & Rhotic Nucleus",
                         "items": [[ipa, code] for code, ipa in sorted(tiers["VT"].items())]}},
        },
        "steps": {step: fams for step, fams in syllables.STEP_FAMILIES.items()},
        "items": {s: syllables.items(s) for s in I.SOUNDS},
    }
