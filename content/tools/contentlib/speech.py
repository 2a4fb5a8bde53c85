"""Recordings: one female voice (Festival with the CMU US SLT HTS voice), encoded as MP3.

A speech recipe is a dict:
  {"kind": "speech", "words": [[[stress, [phones]], ...], ...]}  words said from phones, or
  {"kind": "speech", "text": "The puppy plays in the park."}     text read by the synthesiser,
plus optional "rate" (below 1: slower, for syllables and words said as models), "sound" (cut one consonant
out of its carrier: {"segment": i, "hold": seconds or 0, "repeat": n, "tail": seconds}) and
"loud" (compressed and louder: the friend sounds).

A recording keeps every phone the synthesiser reports, with a short margin, and is brought to
one loudness; beside each word recording the cache keeps its phone times (`sidecar`), which the
content check reads.
"""
import array
import json
import math
import os
import subprocess
import sys
import wave

from . import festival

VERSION = "speech-6"
RATE = "22050"
MP3_KBPS = "48"
# Seconds kept before the first phone and after the last: the synthesiser's own quiet lead-in
# and fade-out rather than added digital silence, which a listener (and a recogniser) hears
# less naturally; a final stop's release and a fricative's fade stay whole.
LEAD, TAIL = 0.2, 0.3
PAD = (0.0, 0.0)           # silence added before and after
TARGET_DB = -20.0          # loudness of every recording (RMS over the speech, dB full scale)
HEADROOM_DB = 1.5          # peaks are limited this far below full scale
WEAK = {"th", "dh", "f", "v", "hh"}
WEAK_BELOW_DB, WEAK_MAX_DB = 20.0, 18.0
_VOWEL_PHONES = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "eh", "er", "ey", "ih", "iy", "ow", "oy", "uh", "uw"}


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
    tmp_out = f"{out}.{os.getpid()}.part.mp3"   # two generators sharing the cache never meet
    cut = recipe.get("sound")
    if cut:
        piece, single = _cut(wav, cut, segs)
        lead, tail = 0.1, 0.15
        span = None
    else:
        # Kept: every phone the synthesiser says, with a margin on both sides; the pauses it
        # puts around the utterance go. Cutting by level instead loses weak sounds at the edges
        # (the /θ/ of "thumb", the /h/ of "heat", the release of a final /t/).
        phones = phone_times(segs)
        if not phones:
            raise RuntimeError(f"{out}: the synthesiser said no phone")
        keep = (max(0.0, phones[0][1] - LEAD), min(segs[-1][1], phones[-1][2] + TAIL))
        piece = wav + ".kept.wav"
        # No dither on the way: the synthesiser's own peaks may touch full scale.
        subprocess.run(["sox", wav, "-D", piece, "trim", f"{keep[0]:.3f}", f"={keep[1]:.3f}",
                        "fade", "0.005", "0", "0.01"], check=True)
        lead, tail = PAD
        span = (phones[0][1] - keep[0], phones[-1][2] - keep[0])
        _lift_weak(piece, [(n, a - keep[0], b - keep[0]) for n, a, b in phones])
    effects = []
    if recipe.get("loud"):
        effects += ["compand", "0.02,0.2", "-60,-60,-30,-12,0,-6", "0", "-90", "0.05", "norm", "-1"]
    else:
        # Every recording at the same loudness (RMS over the speech), peaks held below full scale.
        if span:
            samples = _samples(piece)
            level = _db(samples[int(span[0] * _RATE_OF[piece]):int(span[1] * _RATE_OF[piece])])
        else:
            level = _db(_samples(single))   # a repeated stop: the level of one, not of the gaps
        effects += ["gain", "-l", f"{TARGET_DB + HEADROOM_DB - level:.2f}", "gain", f"{-HEADROOM_DB}"]
    final = wav + ".final.wav"
    subprocess.run(["sox", piece, final] + effects + ["pad", f"{lead}", f"{tail}"], check=True, capture_output=True)
    subprocess.run(["sox", final, "-C", MP3_KBPS, "-r", RATE, "-c", "1", tmp_out], check=True, capture_output=True)
    if span is not None:
        _write_phones(out, phones, keep, lead, tail, final, tmp_out)
    os.replace(tmp_out, out)


def _lift_weak(path, phones):
    """The voice says the weak fricatives (/θ/, /ð/, /f/, /v/, /h/) some 45 dB below its vowels,
    where a listener hardly hears them ("thumb" comes out as "um"). Each is raised towards
    WEAK_BELOW_DB under the vowels (by at most WEAK_MAX_DB), with short ramps at its edges."""
    samples, rate = _samples(path), _RATE_OF[path]
    vowels = [x for n, a, b in phones if n in _VOWEL_PHONES for x in samples[int(a * rate):int(b * rate)]]
    if not vowels:
        return
    ref = _db(vowels)
    changed = False
    for name, a, b in phones:
        if name not in WEAK:
            continue
        i, j = int(a * rate), min(len(samples), int(b * rate))
        boost = min(WEAK_MAX_DB, ref - WEAK_BELOW_DB - _db(samples[i:j]))
        if boost <= 0.5 or j - i < 4:
            continue
        g = 10 ** (boost / 20)
        ramp = max(1, min(int(0.01 * rate), (j - i) // 4))
        for k in range(i, j):
            edge = min(k - i, j - 1 - k)
            f = 1 + (g - 1) * min(1.0, edge / ramp)
            samples[k] = max(-32767, min(32767, int(samples[k] * f)))
        changed = True
    if changed:
        if sys.byteorder != "little":
            samples.byteswap()
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(samples.tobytes())


def phone_times(segs):
    """[(phone, start, end)] of the spoken phones, from the synthesiser's [(segment, end)]."""
    out, start = [], 0.0
    for name, end in segs:
        if name != "pau":
            out.append((name, start, end))
        start = end
    return out


def _write_phones(out, phones, keep, lead, tail, final, mp3):
    """What the check reads about a word recording: the synthesiser's phone times, the part of
    the audio kept, the level of its first and last phone in the audio that is encoded, and how
    long the encoded file decodes."""
    samples, rate = _samples(final), _RATE_OF[final]
    def level(p):
        a, b = p[1] - keep[0] + lead, p[2] - keep[0] + lead
        return round(_db(samples[int(a * rate):int(b * rate)]), 1)
    info = {"phones": [[n, round(a, 3), round(b, 3)] for n, a, b in phones],
            "kept": [round(keep[0], 3), round(keep[1], 3)], "pad": [lead, tail],
            "edgeDb": [level(phones[0]), level(phones[-1])], "decoded": round(_decoded_seconds(mp3), 3)}
    part = f"{sidecar(out)}.{os.getpid()}.part"
    with open(part, "w") as f:
        json.dump(info, f)
    os.replace(part, sidecar(out))


def sidecar(path):
    """The phone-time file kept in the cache beside a word recording."""
    return os.path.splitext(path)[0] + ".phones.json"


def _cut(wav, cut, segs):
    start = segs[cut["segment"] - 1][1]
    end = segs[cut["segment"]][1] + cut.get("tail", 0.0)
    piece = wav + ".piece.wav"
    subprocess.run(["sox", wav, "-D", piece, "trim", f"{start:.3f}", f"={end:.3f}", "fade", "0.01", "0", "0.02"], check=True)
    if cut.get("hold"):
        # A held sound: stretched in time, the pitch kept.
        stretched = wav + ".held.wav"
        factor = max(0.1, (end - start) / cut["hold"])
        subprocess.run(["sox", piece, stretched, "tempo", "-s", f"{factor:.3f}", "fade", "0.03", "0", "0.08"], check=True)
        piece = stretched
    single = piece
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
    return piece, single


_RATE_OF = {}


def _samples(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise RuntimeError(f"{path}: expected 16-bit mono audio")
        _RATE_OF[path] = w.getframerate()
        a = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        a.byteswap()
    return a


def _db(samples):
    if not samples:
        return -120.0
    ms = sum(x * x for x in samples) / len(samples)
    return 10 * math.log10(ms / 32768.0 ** 2) if ms > 0 else -120.0


def _decoded_seconds(mp3):
    out = subprocess.run(["soxi", "-D", mp3], capture_output=True, text=True, check=True).stdout
    return float(out.strip())


def _rate(path):
    return subprocess.run(["soxi", "-r", path], capture_output=True, text=True, check=True).stdout.strip()
