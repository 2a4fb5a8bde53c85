"""Recordings: one female voice (Festival with the CMU US SLT HTS voice), encoded as MP3.

A speech recipe is a dict:
  {"kind": "speech", "words": [[[stress, [phones]], ...], ...]}  words said from phones, or
  {"kind": "speech", "text": "The puppy plays in the park."}     text read by the synthesiser,
plus optional "rate" (below 1: slower, for syllables and words said as models), "sound" (cut one consonant
out of its carrier: {"segment": i, "hold": seconds or 0, "repeat": n, "tail": seconds}) and
"loud" (compressed and louder: the friend sounds).
"""
import os
import shutil
import subprocess
import tempfile

from . import festival

VERSION = "speech-3"
RATE = "22050"
MP3_KBPS = "48"


def _name(n):
    letters = "abcdefghijklmnopqrstuvwxyz"
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = letters[r] + s
    return "zqx" + s


def render(batch, tmp):
    """batch: list of (recipe, output mp3 path). Synthesises all in one Festival run."""
    items, names = [], 0
    for i, (recipe, _) in enumerate(batch):
        wav = os.path.join(tmp, f"u{i}.wav")
        rate = recipe.get("rate", 1.0)
        if "text" in recipe:
            items.append((wav, "text", recipe["text"], rate))
        else:
            words = []
            for w in recipe["words"]:
                words.append((_name(names), [(s, p) for s, p in w]))
                names += 1
            items.append((wav, "words", words, rate))
    segs = festival.synthesise(items)
    for i, (recipe, out) in enumerate(batch):
        wav = items[i][0]
        _encode(wav, out, recipe, segs.get(wav, []))


def _encode(wav, out, recipe, segs):
    tmp_out = out + ".part.mp3"
    effects = []
    cut = recipe.get("sound")
    src = wav
    if cut:
        start = segs[cut["segment"] - 1][1]
        end = segs[cut["segment"]][1] + cut.get("tail", 0.0)
        piece = wav + ".piece.wav"
        subprocess.run(["sox", wav, piece, "trim", f"{start:.3f}", f"={end:.3f}", "fade", "0.01", "0", "0.02"], check=True)
        if cut.get("hold"):
            # A held sound: stretched in time, the pitch kept.
            stretched = wav + ".held.wav"
            factor = max(0.1, (end - start) / cut["hold"])
            subprocess.run(["sox", piece, stretched, "tempo", "-s", f"{factor:.3f}", "fade", "0.03", "0", "0.08"], check=True)
            piece = stretched
        repeat = cut.get("repeat", 1)
        if repeat > 1:
            gap = wav + ".gap.wav"
            subprocess.run(["sox", "-n", "-r", _rate(piece), "-c", "1", gap, "trim", "0", "0.35"], check=True)
            parts = [piece]
            for _ in range(repeat - 1):
                parts += [gap, piece]
            joined = wav + ".rep.wav"
            subprocess.run(["sox"] + parts + [joined], check=True)
            piece = joined
        src = piece
        effects += ["pad", "0.1", "0.15"]
    else:
        effects += ["silence", "1", "0.02", "0.3%", "reverse", "silence", "1", "0.02", "0.3%", "reverse",
                    "pad", "0.08", "0.15"]
    if recipe.get("loud"):
        effects += ["compand", "0.02,0.2", "-60,-60,-30,-12,0,-6", "0", "-90", "0.05"]
    effects += ["norm", "-1"]
    subprocess.run(["sox", src, "-C", MP3_KBPS, "-r", RATE, "-c", "1", tmp_out] + effects, check=True,
                   capture_output=True)
    os.replace(tmp_out, out)


def _rate(path):
    return subprocess.run(["soxi", "-r", path], capture_output=True, text=True, check=True).stdout.strip()
