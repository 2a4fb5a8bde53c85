"""Pronunciations: the authored form, the library form, sound tags and synthesiser phones.

Authored pronunciations are broad IPA with a stress mark before each stressed syllable and a
dot between syllables ("ˈɹæ.bɪt"); words of a compound or phrase are separated by a blank.
The library shows them without stress marks and dots ("ɹæbɪt"), with ɹ for r and ɝ/ɚ for
r-coloured vowels.
"""
import re

SOUNDS = ["P", "B", "T", "D", "K", "G", "F", "V", "TH", "DH", "S", "Z", "SH", "ZH", "H",
          "CH", "J", "M", "N", "NG", "L", "R", "W", "Y"]
POSITIONS = ["initial", "medial", "final"]
IMPOSSIBLE = {("ZH", "initial"), ("NG", "initial"), ("H", "final"), ("W", "final"), ("Y", "final")}

SOUND_IPA = {"P": "p", "B": "b", "T": "t", "D": "d", "K": "k", "G": "g", "F": "f", "V": "v",
             "TH": "θ", "DH": "ð", "S": "s", "Z": "z", "SH": "ʃ", "ZH": "ʒ", "H": "h",
             "CH": "tʃ", "J": "dʒ", "M": "m", "N": "n", "NG": "ŋ", "L": "l", "R": "ɹ",
             "W": "w", "Y": "j"}
IPA_SOUND = {v: k for k, v in SOUND_IPA.items()}

# Codes used in recording file names (syllables, error versions).
SOUND_CODE = {"P": "p", "B": "b", "T": "t", "D": "d", "K": "k", "G": "g", "F": "f", "V": "v",
              "TH": "th", "DH": "dh", "S": "s", "Z": "z", "SH": "sh", "ZH": "zh", "H": "h",
              "CH": "ch", "J": "jh", "M": "m", "N": "n", "NG": "ng", "L": "l", "R": "r",
              "W": "w", "Y": "y"}
VOWEL_CODE = {"ɑ": "aa", "i": "iy", "u": "uw", "ʌ": "ah", "ɛ": "eh", "ɪ": "ih", "æ": "ae",
              "ə": "ax", "aɪ": "ay", "aʊ": "aw", "eɪ": "ey", "oʊ": "ow", "ɔɪ": "oy",
              "ɔ": "ao", "ʊ": "uh", "ɝ": "er", "ɚ": "er"}
CODE_VOWEL = {"aa": "ɑ", "iy": "i", "uw": "u", "ah": "ʌ", "eh": "ɛ", "ih": "ɪ", "ae": "æ",
              "ax": "ə", "ay": "aɪ", "aw": "aʊ", "ey": "eɪ", "ow": "oʊ", "oy": "ɔɪ",
              "ao": "ɔ", "uh": "ʊ", "er": "ɝ"}
CODE_SOUND = {v: k for k, v in SOUND_CODE.items()}

VOWELS = set(VOWEL_CODE)
CONSONANTS = set(IPA_SOUND)
_UNITS = sorted(list(VOWELS | CONSONANTS), key=len, reverse=True)

# The synthesiser's phone names (Festival's radio phone set).
_FEST = {"p": "p", "b": "b", "t": "t", "d": "d", "k": "k", "g": "g", "f": "f", "v": "v",
         "θ": "th", "ð": "dh", "s": "s", "z": "z", "ʃ": "sh", "ʒ": "zh", "h": "hh",
         "tʃ": "ch", "dʒ": "jh", "m": "m", "n": "n", "ŋ": "ng", "l": "l", "ɹ": "r",
         "w": "w", "j": "y", "ɑ": "aa", "i": "iy", "u": "uw", "ʌ": "ah", "ɛ": "eh",
         "ɪ": "ih", "æ": "ae", "ə": "ax", "aɪ": "ay", "aʊ": "aw", "eɪ": "ey", "oʊ": "ow",
         "ɔɪ": "oy", "ɔ": "ao", "ʊ": "uh", "ɝ": "er", "ɚ": "er"}
FEST_IPA = {"aa": "ɑ", "ae": "æ", "ao": "ɔ", "aw": "aʊ", "ay": "aɪ", "eh": "ɛ", "ey": "eɪ",
            "ih": "ɪ", "iy": "i", "ow": "oʊ", "oy": "ɔɪ", "uh": "ʊ", "uw": "u", "ax": "ə",
            "p": "p", "b": "b", "t": "t", "d": "d", "k": "k", "g": "g", "f": "f", "v": "v",
            "th": "θ", "dh": "ð", "s": "s", "z": "z", "sh": "ʃ", "zh": "ʒ", "hh": "h",
            "ch": "tʃ", "jh": "dʒ", "m": "m", "n": "n", "ng": "ŋ", "l": "l", "r": "ɹ",
            "w": "w", "y": "j"}


def phonemes(ipa):
    """Splits a pronunciation into phonemes, dropping stress marks, dots and blanks."""
    s = ipa.lower().replace("ɡ", "g").replace("r", "ɹ")
    s = re.sub(r"[ˈˌː.\-\s']", "", s)
    out, i = [], 0
    while i < len(s):
        for unit in _UNITS:
            if s.startswith(unit, i):
                out.append(unit)
                i += len(unit)
                break
        else:
            raise ValueError(f"unknown symbol {s[i]!r} in /{ipa}/")
    return out


def library_form(ipa):
    """The pronunciation as the library shows it: no stress marks, no syllable dots."""
    return re.sub(r"[ˈˌ.]", "", ipa)


def dictionary_form(ipa):
    """The pronunciation dictionary's older spelling: schwa and ʌ as "ah", ɚ as ɝ."""
    return library_form(ipa).replace("ʌ", "ah").replace("ə", "ah").replace("ɚ", "ɝ")


def syllable_count(ipa):
    return sum(1 for p in phonemes(ipa) if p in VOWELS)


def tags_from_ipa(ipa):
    """Every consonant of the word as a sound tag: first phoneme initial, last final, the rest
    medial; r-coloured vowels give no R tag."""
    ph = phonemes(ipa)
    tags = []
    for i, p in enumerate(ph):
        if p not in CONSONANTS:
            continue
        pos = "initial" if i == 0 else "final" if i == len(ph) - 1 else "medial"
        tag = (IPA_SOUND[p], pos)
        if tag not in tags:
            tags.append(tag)
    return tags


def practice_tags(ipa):
    """The tags a word is practised under: those of tags_from_ipa, less two kinds that would
    put a word in the wrong list. In a name of two words (stop sign), a sound standing next to
    another consonant of its own word is a cluster, not the single sound its tag promises (the
    cluster step never takes such names, so the tag would only mislead). A medial /ɹ/ counts
    only before a vowel (carrot), not after one (party, horse): the medial /r/ list is
    prevocalic like the initial one; a final /ɹ/ is always after a vowel and keeps its tag."""
    words = [phonemes(w) for w in ipa.split()]
    total = sum(len(w) for w in words)
    tags, seen, index = [], set(), 0
    for ph in words:
        for i, p in enumerate(ph):
            at, index = index, index + 1
            if p not in CONSONANTS:
                continue
            pos = "initial" if at == 0 else "final" if at == total - 1 else "medial"
            before = ph[i - 1] if i > 0 else None
            after = ph[i + 1] if i + 1 < len(ph) else None
            if len(words) > 1 and (before in CONSONANTS or after in CONSONANTS):
                continue
            if p == "ɹ" and pos == "medial" and after not in VOWELS:
                continue
            tag = (IPA_SOUND[p], pos)
            if tag not in seen:
                seen.add(tag)
                tags.append(tag)
    # Kept in the order tags_from_ipa gives them (first occurrence first).
    return [t for t in tags_from_ipa(ipa) if t in seen]


def tag_fits_ipa(sound, position, ipa):
    return not ipa or (sound, position) in tags_from_ipa(ipa)


def is_cluster_word(word, ipa, sound):
    """The target stands next to another consonant (for R: a consonant before, a vowel after)."""
    if not ipa or re.search(r"[\s\-()\d]", word) or re.search(r"[\s\-]", library_form(ipa)):
        return False
    ph = phonemes(ipa)
    target = SOUND_IPA[sound]
    for i, p in enumerate(ph):
        if p != target:
            continue
        before = ph[i - 1] if i > 0 else None
        after = ph[i + 1] if i + 1 < len(ph) else None
        if sound == "R":
            if before in CONSONANTS and after is not None and after not in CONSONANTS:
                return True
        elif (before in CONSONANTS and before != target) or (after in CONSONANTS and after != target):
            return True
    return False


def syllables(ipa):
    """[(stress, [phonemes])] per syllable, for the synthesiser. Without any stress mark the
    first syllable of each word carries the stress."""
    out = []
    for word in ipa.split():
        sylls = [s for s in word.split(".") if s]
        marked = any("ˈ" in s or "ˌ" in s for s in sylls)
        for i, syl in enumerate(sylls):
            stress = 1 if ("ˈ" in syl or "ˌ" in syl or (not marked and i == 0)) else 0
            out.append((stress, phonemes(syl)))
    return out


def festival_syllables(ipa):
    return [(stress, [_FEST[p] for p in ph]) for stress, ph in syllables(ipa)]


def codes(ipa):
    """Phone codes of a pronunciation as used in recording file names ("b-ih-g")."""
    out = []
    for p in phonemes(ipa):
        out.append(VOWEL_CODE[p] if p in VOWELS else SOUND_CODE[IPA_SOUND[p]])
    return "-".join(out)
