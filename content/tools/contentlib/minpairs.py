"""Real-word minimal pairs (MINPAIRS) with their recordings, and the word lists that rank the
pair words."""
import os

from . import ipa as I
from .build_util import say_pron
from .names import slug
from .sources import SourceError, read_tsv

# Process name of each target → heard contrast.
PROCESS = {
    ("P", "b"): "Voicing", ("P", "t"): "Alveolarization", ("B", "p"): "Devoicing",
    ("B", "d"): "Alveolarization", ("B", "m"): "Nasalization", ("T", "k"): "Backing",
    ("T", "d"): "Voicing", ("T", "p"): "Labialization", ("D", "g"): "Backing", ("D", "t"): "Devoicing",
    ("K", "t"): "Velar Fronting", ("K", "g"): "Voicing", ("G", "d"): "Velar Fronting",
    ("G", "k"): "Devoicing", ("F", "p"): "Stopping", ("F", "v"): "Voicing", ("F", "θ"): "Dentalization",
    ("V", "b"): "Stopping", ("V", "f"): "Devoicing", ("V", "w"): "Gliding", ("TH", "f"): "Labialization",
    ("TH", "t"): "Stopping", ("TH", "s"): "Alveolarization", ("S", "t"): "Stopping",
    ("S", "θ"): "Frontal Lisp", ("S", "ʃ"): "Palatalization", ("Z", "s"): "Devoicing",
    ("Z", "d"): "Stopping", ("SH", "s"): "Depalatalization", ("SH", "tʃ"): "Affrication",
    ("SH", "t"): "Stopping", ("CH", "ʃ"): "Deaffrication", ("CH", "t"): "Stopping",
    ("J", "d"): "Stopping", ("J", "tʃ"): "Devoicing", ("M", "b"): "Denasalization",
    ("M", "n"): "Alveolarization", ("N", "m"): "Labialization", ("N", "d"): "Denasalization",
    ("NG", "n"): "Fronting", ("L", "w"): "Gliding", ("L", "j"): "Gliding", ("L", "ɹ"): "Liquid Substitution",
    ("R", "w"): "Gliding", ("R", "l"): "Liquid Substitution", ("W", "v"): "Labiodentalization",
    ("W", "l"): "Lateralization", ("W", "b"): "Stopping", ("W", "j"): "Palatalization",
    ("W", "ɹ"): "Substitution", ("Y", "l"): "Lateralization", ("Y", "w"): "Labialization",
    ("H", None): "Initial Consonant Deletion"}
POSITION_NAME = {"initial": "Initial", "medial": "Medial", "final": "Final"}
# Pair pictures that are used even when the library has a picture of the word.
PREFER = {"lather": None, "fodder": ["🌾", "🐄"], "clothe": None, "close": ["🚪", "👉"],
          "bathe": None, "beige": None, "leisure": None, "ledger": ["📒", "💲"]}

HARD = ["bye", "fine", "mean", "less", "let", "best", "first", "free", "old", "ill", "hate", "hold",
        "share", "deep", "cheap", "thing", "long", "sung", "win", "time", "date", "back", "she",
        "peace", "rich", "fool", "sum", "hear", "air", "eat", "art", "talk", "pour", "cool",
        "cold", "thick", "sick", "rung", "west", "wed", "well", "yell", "read", "shine", "shock",
        "catch", "heat", "thirst", "think"]
TEST_EASY = ["arm", "ball", "bag", "bat", "bath", "bear", "bed", "bee", "beach", "bean", "boat",
             "bow", "bug", "bus", "cab", "cap", "car", "cat", "chair", "chip", "coat", "comb", "cone",
             "cow", "cub", "cup", "deer", "dog", "doll", "dot", "duck", "ear", "eight", "eyes", "fan",
             "fish", "four", "gate", "goat", "gold", "hair", "hat", "heart", "hill", "ice", "jam",
             "jeep", "key", "kite", "knot", "lamb", "leaf", "light", "lock", "mail", "map", "mat",
             "moon", "mouse", "mouth", "mug", "nail", "nap", "pail", "pan", "pea", "peach", "pear",
             "pen", "pie", "pig", "pin", "pool", "red", "ring", "road", "robe", "rock", "rope", "rose",
             "sail", "saw", "sea", "seal", "seat", "ship", "shoe", "shop", "sink", "sock", "sub",
             "sun", "tail", "tape", "tea", "ten", "three", "thumb", "tie", "toe", "top", "tree",
             "tub", "two", "van", "vest", "whale", "wing", "witch", "zip", "bin", "sign", "tin",
             "yam", "wok", "dime", "card"]
NOT_PASSIVE = HARD + ["am", "and", "at", "all", "ate", "are", "as", "be", "but", "by", "do",
                      "for", "go", "he", "if", "in", "is", "it", "me", "my", "no", "not", "of", "on",
                      "or", "so", "the", "to", "too", "up", "us", "we", "yes", "you", "sip", "dip",
                      "leap", "mow", "sew", "thaw", "tart", "kit", "dough", "den", "dam", "bud",
                      "curl", "cuff", "lick", "wick", "link", "wink", "thigh", "veil", "vat", "vet",
                      "rail", "weed", "lawn", "yawn", "june", "dune", "ridge", "hedge", "wreath",
                      "reef", "price", "prize", "cop", "mall", "pick", "tool", "guard",
                      "girl", "go", "gear", "fang", "thin", "run", "sun", "tap", "tan"]


def add(content):
    pairs, words = [], {}
    for n, (line, cols) in enumerate(read_tsv(os.path.join(content.data, "minimal-pairs.tsv"), 3), 1):
        sound, a, b = cols
        where = f"minimal-pairs.tsv:{line}"
        ea, eb = content.library.by_word.get(a), content.library.by_word.get(b)
        if not ea or not eb:
            raise SourceError(f"{where}: both words must be library words")
        pa, pb = I.phonemes(ea["record"]["ipa"]), I.phonemes(eb["record"]["ipa"])
        target = I.SOUND_IPA[sound]
        try:
            at, heard = _difference(pa, pb)
        except ValueError:
            raise SourceError(f"{where}: {a} /{''.join(pa)}/ and {b} /{''.join(pb)}/ are not a minimal pair")
        if pa[at] != target:
            raise SourceError(f"{where}: {a} and {b} do not differ in /{target}/")
        pos = "initial" if at == 0 else "final" if at == len(pa) - 1 else "medial"
        if (sound, heard) not in PROCESS:
            raise SourceError(f"{where}: no process name for /{target}/ → {heard or 'Ø'}")
        contrast = f"/{target}/ vs /{heard}/" if heard else f"/{target}/ vs Ø"
        for w, e in ((a, ea), (b, eb)):
            words[w] = e
            content.dev(f"minimal-pairs/{slug(w)}.mp3", say_pron(e["pron"]))
        pairs.append({"s": sound, "n": n, "a": a, "ai": ea["record"]["ipa"], "af": f"{slug(a)}.mp3",
                      "b": b, "bi": eb["record"]["ipa"], "bf": f"{slug(b)}.mp3", "c": contrast,
                      "p": POSITION_NAME[pos], "pr": PROCESS[(sound, heard)]})
    # The "Say both" step says this word before the two pair words.
    content.word_recording("say", "seɪ")
    pics = []
    for w, own in PREFER.items():
        entry = content.library.by_word.get(w)
        picture = own or entry["picture"].split()
        content.dev(f"minimal-pairs/pics/{slug(w)}.jpg", {"kind": "emoji", "emoji": picture, "size": 320})
        pics.append(w)
    # A pair word whose picture a child would not name with it counts as one that cannot be
    # shown, so the pair choice puts pairs of two clear pictures first; and no such word is
    # among the easy ones.
    unclear = {w for w, e in words.items() if e["record"]["picEase"] == "hard" and w not in pics}
    content.modules["data/minpairs-data.json"] = {
        "MINPAIRS": pairs, "MINPAIR_PICS": pics, "MINPAIR_PREFER": list(PREFER),
        "HARD": HARD, "TEST_EASY": [w for w in TEST_EASY if w not in unclear],
        "NOT_PASSIVE": sorted(set(NOT_PASSIVE) | unclear)}


def _difference(pa, pb):
    """(index in a, phoneme heard instead or None) when b is a with one phoneme replaced or
    left out."""
    if len(pa) == len(pb):
        diff = [i for i in range(len(pa)) if pa[i] != pb[i]]
        if len(diff) == 1:
            return diff[0], pb[diff[0]]
    elif len(pa) == len(pb) + 1:
        for i in range(len(pa)):
            if pa[:i] + pa[i + 1:] == pb:
                return i, None
    raise ValueError
