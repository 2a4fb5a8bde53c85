"""The sound alone: model recordings, single sounds, the louder friend sounds and the
onomatopoeia of the isolation stage and ear training."""
from . import ipa as I

HELD = {"F", "V", "TH", "DH", "S", "Z", "SH", "ZH", "M", "N", "NG", "L", "R"}
GLIDES = {"W", "Y", "H"}

# The sound-play word each friend makes (ear-training/onomatopoeia/<S>.mp3); the train's
# "choo choo" is the one the ear training plays.
ONOMATOPOEIA = {"P": "pop pop", "B": "boom", "T": "tick tock", "D": "drip drop", "K": "click clack",
                "G": "glug glug", "F": "fizz", "V": "vroom", "TH": "thump", "DH": "the the the",
                "S": "sizzle", "Z": "buzz", "SH": "shh", "ZH": "zhuzh", "H": "ha ha ha",
                "CH": "choo choo", "J": "jingle jangle", "M": "moo", "N": "neigh", "NG": "ding dong",
                "L": "la la la", "R": "roar", "W": "woof woof", "Y": "yay"}


def _cut(sound, hold, repeat):
    ph = I._FEST[I.SOUND_IPA[sound]]
    # Said between two vowels, then cut out: segments are pau, aa, <sound>, aa, pau.
    words = [[(0, ["aa"]), (1, [ph, "aa"])]]
    if sound in HELD:
        cut = {"segment": 2, "hold": hold, "repeat": 1, "tail": 0.0}
    elif sound in GLIDES:
        cut = {"segment": 2, "hold": 0, "repeat": repeat, "tail": 0.07}
    else:
        cut = {"segment": 2, "hold": 0, "repeat": repeat, "tail": 0.05 if sound in ("B", "D", "G", "J") else 0.03}
    return {"kind": "speech", "words": words, "sound": cut}


def add(content):
    for s in I.SOUNDS:
        model = _cut(s, 1.3, 3)
        content.dev(f"isolation/audio_{s}.mp3", model)
        content.dev(f"isolation/single/{s}.mp3", _cut(s, 0.7, 1))
        content.dev(f"ear-training/friend-sounds/{s}.mp3", dict(model, loud=True))
        content.dev(f"ear-training/onomatopoeia/{s}.mp3", {"kind": "speech", "text": ONOMATOPOEIA[s]})
