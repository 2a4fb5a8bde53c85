"""Recipes shared by the parts of the content set."""
from . import ipa as I

# Model words are said a little slower than running speech, syllables slower still.
WORD_RATE = 0.9
SYLLABLE_RATE = 0.75


def say_syllables(sylls):
    """A speech recipe that says [(stress, [IPA phonemes])] as one word."""
    return {"kind": "speech", "words": [[(s, [I._FEST[p] for p in ph]) for s, ph in sylls]], "rate": WORD_RATE}


def say_pron(pron):
    """A speech recipe that says an authored pronunciation exactly as written."""
    return {"kind": "speech", "words": [I.festival_syllables(w) for w in pron.split()], "rate": WORD_RATE}
