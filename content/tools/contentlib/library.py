"""The picture library of the seed data, its file registry and the pronunciation dictionary."""
import hashlib

from . import ipa as I
from .names import slug, voice_slug
from .sources import SourceError, col, flags, read_tsv

SOUND_FOLDER = {
    "P": "stops-p", "B": "stops-b", "T": "stops-t", "D": "stops-d", "K": "stops-k", "G": "stops-g",
    "F": "fricatives-f", "V": "fricatives-v", "TH": "fricatives-th-voiceless",
    "DH": "fricatives-th-voiced", "S": "fricatives-s", "Z": "fricatives-z", "SH": "fricatives-sh",
    "ZH": "fricatives-zh", "H": "fricatives-h", "CH": "affricates-ch", "J": "affricates-j",
    "M": "nasals-m", "N": "nasals-n", "NG": "nasals-ng", "L": "approximants-l",
    "R": "approximants-r", "W": "glides-w", "Y": "glides-y-j"}

# The content set's own export time; every generated id and time stamp derives from it so that
# the same sources always give the same seed.
EXPORTED_AT = "2026-01-15T09:00:00.000Z"
_EPOCH_MS_B36 = "mkf1wdc0"
CREATED_BY = "Merrowind content set"
DIFFICULTY = {1: "easy", 2: "medium"}


def uid(prefix, key):
    """An id of the usual form (time in base 36 + 6 base-36 characters), made stable by taking
    the characters from a hash of the key instead of a random source."""
    n = int(hashlib.sha256(key.encode()).hexdigest(), 16)
    chars = "0123456789abcdefghijklmnopqrstuvwxyz"
    tail = ""
    for _ in range(6):
        n, r = divmod(n, 36)
        tail += chars[r]
    return prefix + _EPOCH_MS_B36 + tail


def normalise_list_word(word):
    """How the vocabulary and picture-ease lists compare words."""
    import re
    w = word.lower().replace("_", " ").replace("-", " ")
    w = re.sub(r"\(\d+\)|\bcopy\b|\d", "", w)
    w = re.sub(r"[^a-z ]", "", w)
    return " ".join(w.split())


def display_word(word, capitalised):
    """The display form of a clean stored word: x-x words keep their dash, other dashed words
    become blank-separated, and proper nouns start with a capital."""
    parts = word.split("-")
    if len(parts) == 2 and parts[0] == parts[1]:
        return word
    words = " ".join(parts).split()
    return " ".join(w[0].upper() + w[1:] if w in capitalised else w for w in words)


def pic_ease(word, lists):
    w = normalise_list_word(word)
    if w in lists["hardToPicture"]:
        return "hard"
    if w in lists["mediumToPicture"]:
        return "medium"
    return "easy"


class Library:
    def __init__(self, path, lists):
        self.pictures = []   # picture records, in source order
        self.media = {}      # media path → recipe, filled by the caller
        self.by_word = {}
        keep_k = set(lists["kMedialKeep"])
        adult_words = set(lists["adultOnly"]) | set(lists["rareForChildren"])
        capitalised = set(lists["capitalised"])
        for line, cols in read_tsv(path, 3):
            word, pron, picture = cols[0], cols[1], cols[2]
            opts = flags(col(cols, 3))
            where = f"library.tsv:{line}"
            if word != word.lower() or word in self.by_word:
                raise SourceError(f"{where}: {word!r} is not lower case or comes twice")
            try:
                tags = I.practice_tags(pron)
            except ValueError as e:
                raise SourceError(f"{where}: {e}")
            tags = [t for t in tags if t != ("K", "medial") or word in keep_k]
            if "tags" in opts:
                wanted = [tuple(t.split("-")) for t in opts["tags"].split(",")]
                tags = [(s, {"i": "initial", "m": "medial", "f": "final"}[p]) for s, p in wanted]
            vocab = "adult" if opts.get("adult") or normalise_list_word(word) in adult_words else "child"
            s = slug(word)
            folder = SOUND_FOLDER[tags[0][0]] if tags else "misc"
            n_syl = I.syllable_count(pron)
            rec = {
                "id": uid("pic_", word),
                "word": word,
                "displayWord": display_word(word, capitalised),
                "sound": tags[0][0] if tags else "",
                "position": tags[0][1] if tags else "",
                "sounds": [{"sound": a, "position": b} for a, b in tags],
                "ipa": I.library_form(pron),
                "syllables": n_syl,
                "difficulty": DIFFICULTY.get(n_syl, "hard"),
                "picEase": pic_ease(word, lists),
                "vocab": vocab,
                "active": True,
                "needsReview": False,
                "imageId": f"img_{s}",
                "audioId": f"wv6_{voice_slug(word)}",
                "audioIdOld": None,
                "ownVoice": False,
                "hiddenReason": "",
                "category": "",
                "sourceFolders": [folder],
                "fromTests": False,
                "createdAt": EXPORTED_AT,
                "createdBy": CREATED_BY,
            }
            self.pictures.append(rec)
            self.by_word[word] = {"record": rec, "pron": pron, "picture": picture, "clear": bool(opts.get("clear")),
                                  "path": f"words/{folder}/{s}.jpg"}

    def registry(self):
        return {p["imageId"]: self.by_word[p["word"]]["path"] for p in self.pictures}

    def ipa_map(self):
        return {p["word"]: {"ipa": I.dictionary_form(self.by_word[p["word"]]["pron"]),
                            "sounds": p["sounds"], "vocab": "child"}
                for p in self.pictures}
