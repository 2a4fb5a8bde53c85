"""Syllable recordings: every item that the six syllable steps, their extra practice and the
baseline's stimulability check can ask for, as syllables/<family>/<code>.mp3."""
from itertools import permutations

from . import ipa as I
from .build_util import SYLLABLE_RATE

VOWELS = ["aa", "iy", "uw", "ah", "eh"]
NG_VOWELS = ["aa", "ah", "ih", "ae", "eh"]
DIPHTHONGS = ["ay", "aw", "ey", "ow", "oy"]
PLACE_RANK = {"p": 0, "b": 0, "m": 0, "w": 0, "f": 1, "v": 1, "th": 2, "dh": 2,
              "t": 3, "d": 3, "n": 3, "s": 3, "z": 3, "l": 3, "sh": 4, "zh": 4, "ch": 4,
              "jh": 4, "r": 4, "y": 5, "k": 6, "g": 6, "ng": 6, "h": 7}
VOICED = set("b d g v z dh zh jh m n ng l r w y".split())

STEP_FAMILIES = {"sy-tv": ["tv"], "sy-tvtv": ["redup-cv"], "sy-vt": ["vt"], "sy-tvt": ["tvt"],
                 "sy-vtv": ["vcv"], "sy-var": ["variegated-cv", "variegated-place", "variegated-stress"]}


def vowels_of(sound):
    return NG_VOWELS if sound == "NG" else VOWELS


def has_step(sound, step):
    if sound == "NG":
        return step in ("sy-vt", "sy-vtv")
    if sound in ("H", "W", "Y"):
        return step not in ("sy-vt", "sy-tvt")
    return True


def place_sequence(sound):
    """The three consonants of a place-change item, front to back (/t/ p-t-k, /s/ p-s-k)."""
    c = I.SOUND_CODE[sound]
    voiced = c in VOICED
    partners = ["b", "d", "g"] if voiced else ["p", "t", "k"]
    rank = PLACE_RANK[c]
    if c == "h":
        keep = partners[:2]
    elif rank <= 1:
        keep = [p for p in partners if PLACE_RANK[p] != 0]
    elif rank <= 5:
        keep = [p for p in partners if PLACE_RANK[p] != 3]
    else:
        keep = [p for p in partners if PLACE_RANK[p] != 6]
    seq = sorted([(rank, 0, c)] + [(PLACE_RANK[p], 1, p) for p in keep])
    return [x[2] for x in seq]


def items(sound):
    """{family: [code, …]} for one sound."""
    c = I.SOUND_CODE[sound]
    vs = vowels_of(sound)
    pairs = list(permutations(vs, 2))
    out = {}
    if has_step(sound, "sy-tv"):
        out["tv"] = [f"{c}-{v}" for v in vs]
        out["redup-cv"] = [f"{c}-{v}-{c}-{v}" for v in vs]
        out["variegated-cv"] = [f"{c}-{a}-{c}-{b}" for a, b in pairs]
        seq = place_sequence(sound)
        out["variegated-place"] = ["-".join(f"{x}-{v}" for x in seq) for v in vs]
        out["variegated-stress"] = [f"tro_{c}-aa-{c}-ax", f"tro_{c}-iy-{c}-ax", f"tro_{c}-uw-{c}-ax",
                                    f"iamb_{c}-ax-{c}-aa", f"iamb_{c}-ax-{c}-iy"]
    if has_step(sound, "sy-vt"):
        out["vt"] = [f"{v}-{c}" for v in vs]
        out["vtvt"] = [f"{v}-{c}-{v}-{c}" for v in vs]
    if has_step(sound, "sy-tvt"):
        out["tvt"] = [f"{c}-{v}-{c}" for v in vs]
    out["vcv"] = [f"{v}-{c}-{v}" for v in vs] + [f"{a}-{c}-{b}" for a, b in pairs]
    out["vcv-diph"] = [f"{d}-{c}-aa" for d in DIPHTHONGS]
    return out


def _ph(code):
    return I.CODE_VOWEL.get(code) or I.SOUND_IPA[I.CODE_SOUND[code]]


def syllabify(family, code):
    """[(stress, [IPA phonemes])] of an item: how the model recording says it."""
    stress_kind = None
    if "_" in code:
        stress_kind, code = code.split("_")
    segs = [_ph(x) for x in code.split("-")]
    vowel_at = [i for i, p in enumerate(segs) if p in I.VOWELS]
    # Each vowel takes the consonant before it as onset; a consonant after the last vowel is a coda.
    sylls, start = [], 0
    for n, vi in enumerate(vowel_at):
        end = vowel_at[n + 1] - 1 if n + 1 < len(vowel_at) else len(segs)
        if n + 1 < len(vowel_at) and end <= vi:
            end = vi + 1
        sylls.append(segs[start:end] if n + 1 < len(vowel_at) else segs[start:])
        start = end
    if family in ("vt", "vtvt"):
        # Vowel + target: the target closes each syllable (ap, ap-ap).
        sylls = [segs[i:i + 2] for i in range(0, len(segs), 2)]
    stresses = [1] * len(sylls)
    if stress_kind == "tro":
        stresses = [1, 0]
    elif stress_kind == "iamb":
        stresses = [0, 1]
    return list(zip(stresses, sylls))


def ipa_of(family, code):
    return "".join("".join(ph) for _, ph in syllabify(family, code))


def recipe(family, code):
    sylls = syllabify(family, code)
    fest = [(s, [I._FEST[p] for p in ph]) for s, ph in sylls]
    return {"kind": "speech", "words": [fest], "rate": SYLLABLE_RATE}


def code_of_ipa(ipa):
    """A stimulability syllable ("koʊ", "ɑk") as its file code ("k-ow", "aa-k")."""
    return I.codes(ipa)
