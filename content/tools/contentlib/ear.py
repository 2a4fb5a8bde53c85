"""Ear-training words with their error versions (EAR_V5) and the right-or-silly items for /ð/
and /ʒ/. An error version is the same word, said the same way, with only the target sound
replaced or left out."""
import os

from . import ipa as I
from .build_util import say_syllables
from .names import slug
from .sources import SourceError, read_tsv

# The two usual error sounds of each sound (None = the sound left out).
ERRORS = {"P": ["b", "t"], "B": ["p", "d"], "T": ["k", "d"], "D": ["t", "g"], "K": ["t", "g"],
          "G": ["d", "k"], "F": ["p", "θ"], "V": ["b", "f"], "TH": ["f", "t"], "DH": ["d", "v"],
          "S": ["θ", "t"], "Z": ["ð", "d"], "SH": ["s", "tʃ"], "ZH": ["z", "dʒ"], "H": [None],
          "CH": ["ʃ", "t"], "J": ["d", "ʒ"], "M": ["b", "n"], "N": ["m", "d"], "NG": ["n", "g"],
          "L": ["w", "j"], "R": ["w", "l"], "W": ["l", "v"], "Y": ["l", "w"]}
# A final /ɹ/ is not replaced by /w/ but dropped: the vowel-like error of "car" → "caw".
FINAL_R_ERRORS = [None, "l"]
JUDGE_WORDS = {"DH": ["feather", "mother", "father", "brother"], "ZH": ["treasure", "television", "garage"]}


def changed(pron, sound, position, replacement):
    """The syllables of pron with the target sound in that position replaced (or dropped)."""
    sylls = I.syllables(pron)
    flat = [(i, j) for i, (_, ph) in enumerate(sylls) for j in range(len(ph))]
    target = I.SOUND_IPA[sound]
    spots = [k for k, (i, j) in enumerate(flat) if sylls[i][1][j] == target]
    if position == "initial":
        spot = spots[0] if spots and spots[0] == 0 else None
    elif position == "final":
        spot = spots[-1] if spots and spots[-1] == len(flat) - 1 else None
    else:
        inner = [k for k in spots if 0 < k < len(flat) - 1]
        spot = inner[0] if inner else None
    if spot is None:
        raise ValueError(f"/{pron}/ has no {sound} in {position} position")
    i, j = flat[spot]
    out = [(s, list(ph)) for s, ph in sylls]
    if replacement is None:
        del out[i][1][j]
    else:
        out[i][1][j] = replacement
    return [(s, ph) for s, ph in out if ph]


def add(content):
    ear, judge = {}, {}
    for line, cols in read_tsv(os.path.join(content.data, "ear-words.tsv"), 3):
        sound, hl, pos = cols
        word = hl.replace("[", "").replace("]", "")
        where = f"ear-words.tsv:{line}"
        entry = content.library.by_word.get(word)
        if not entry:
            raise SourceError(f"{where}: {word!r} is not a library word")
        if {"sound": sound, "position": pos} not in entry["record"]["sounds"]:
            raise SourceError(f"{where}: {word!r} has no {sound} {pos} tag")
        pron = entry["pron"]
        s = slug(word)
        content.dev(f"ear-training/words/{s}.mp3", say_syllables(I.syllables(pron)))
        errs = []
        wanted = FINAL_R_ERRORS if sound == "R" and pos == "final" else ERRORS[sound]
        for err in wanted:
            try:
                sylls = changed(pron, sound, pos, err)
            except ValueError as e:
                raise SourceError(f"{where}: {e}")
            err_ipa = "".join("".join(ph) for _, ph in sylls)
            code = I.codes(err_ipa)
            rel = f"errors/{sound}/{s}__{code}.mp3"
            content.dev("ear-training/" + rel, say_syllables(sylls))
            errs.append({"ipa": err_ipa, "code": code, "file": rel, "err": err or "(left out)"})
        ear.setdefault(sound, {"target": I.SOUND_IPA[sound], "words": []})["words"].append(
            {"w": word, "hl": hl, "pos": pos, "ipa": entry["record"]["ipa"],
             "file": f"words/{s}.mp3", "errs": errs})
        if word in JUDGE_WORDS.get(sound, ()):
            judge.setdefault(sound, []).append(
                {"w": word, "right": content.word_recording(entry["record"]["displayWord"], pron),
                 "pic": entry["path"],
                 "silly": [{"file": "ear-training/" + e["file"], "code": e["code"], "err": e["err"]} for e in errs]})
    for sound, words in JUDGE_WORDS.items():
        if sorted(j["w"] for j in judge.get(sound, [])) != sorted(words):
            raise SourceError(f"ear-words.tsv: the right-or-silly words of {sound} must all be ear words: {words}")
    content.modules["data/ear-data.json"] = {"EAR_V5": ear, "EAR_V5_PICS": {}, "JUDGE_ITEMS": judge}
