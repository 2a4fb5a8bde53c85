"""The consistency check of the content set: the rules every picture, registry entry and
recording must keep. It runs when the tree is generated and again in the tests."""
import json
import os
import re

from . import coverage, fixes, review, speech
from . import ipa as I
from .names import slug

_SLUG = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
# Below this level (RMS, dB full scale) a phone is taken as not there: the added silence is
# digital zero, the weakest spoken sound (/θ/, /f/, /h/) stays far above it.
EDGE_FLOOR_DB = -72.0


def data_problems(content):
    out = []
    for p in content.library.pictures:
        for t in p["sounds"]:
            if not I.tag_fits_ipa(t["sound"], t["position"], p["ipa"]):
                out.append(f"{p['word']}: tag {t['sound']}-{t['position']} is not in /{p['ipa']}/")
            if (t["sound"], t["position"]) in I.IMPOSSIBLE:
                out.append(f"{p['word']}: tag {t['sound']}-{t['position']} is a position the sound never takes")
        if p["sounds"] and (p["sound"], p["position"]) != (p["sounds"][0]["sound"], p["sounds"][0]["position"]):
            out.append(f"{p['word']}: primary tag differs from the first of its sounds")
    for rel in content.media:
        name = os.path.splitext(os.path.basename(rel))[0]
        if "/words-v6/" in rel or "/words/" in rel:
            if not _SLUG.match(name):
                out.append(f"{rel}: file name is not a slug")
    return out


def tree_problems(content, tree):
    """Every file a data module names is in the tree, and every media id resolves."""
    out = [f"{rel}: named by the data but not in the tree"
           for rel in sorted(tree_files(content)) if not os.path.isfile(os.path.join(tree, rel))]
    registry = content.modules["data/default-data.json"]["fileRegistry"]
    for p in content.library.pictures:
        if p["imageId"] not in registry:
            out.append(f"{p['word']}: picture id {p['imageId']} is not registered")
        if p["audioId"][4:] != slug(p["audioId"][4:]):
            out.append(f"{p['word']}: sound id {p['audioId']} is not a slug")
    return out


def content_problems(content):
    """Rules over the whole content set that the screens depend on: the floors below which a
    step can never pass, and the library fixes that would change the seed."""
    out = []
    pictures = content.library.pictures
    child = coverage.counts(pictures, lambda p: p["vocab"] == "child")
    for (sound, step), n in child.items():
        if n < coverage.floor(sound, step):
            out.append(f"{sound} {step}: {n} child pictures, fewer than {coverage.floor(sound, step)}")
    audio = content.modules["data/audio-data.json"]
    for sound in I.SOUNDS:
        for bank in ("PHRASE_BANK", "SENTENCE_BANK", "ADULT_SENTENCE_BANK"):
            if len(audio[bank][sound]) < 10:
                out.append(f"{sound}: {bank} has fewer than 10 items (a block is 10)")
        if len(audio["STORY_BANK"][sound]) != 3:
            out.append(f"{sound}: {len(audio['STORY_BANK'][sound])} stories, 3 needed")
    ear = content.modules["data/ear-data.json"]
    for sound in I.SOUNDS:
        words = ear["EAR_V5"].get(sound, {"words": []})["words"]
        if sum(1 for w in words if w["errs"]) < 8:
            out.append(f"{sound}: fewer than 8 ear-training words with error recordings")
    pairs = content.modules["data/minpairs-data.json"]["MINPAIRS"]
    for sound in I.SOUNDS:
        if sound not in ("DH", "ZH") and sum(1 for p in pairs if p["s"] == sound) < 2:
            out.append(f"{sound}: fewer than 2 minimal pairs")
    base = content.modules["data/baseline-data.json"]
    for sound, words in (("DH", ["feather", "mother", "father", "brother"]), ("ZH", ["treasure", "television", "garage"])):
        listed = {w["w"] for w in base[sound]["words"] if w["pic"]}
        out += [f"{sound}: right-or-silly word {w!r} is not in the baseline list" for w in words if w not in listed]
    out += picture_problems(content)
    for fix, word, what in fixes.replay(pictures, content.lists, content.modules["data/voice-list.json"]):
        out.append(f"library fix {fix} would change {word!r}: {what}")
    return out


def picture_problems(content):
    """A picture step shows a picture only when a child names it with the word: a picture made
    of several drawings must have been judged clear (flag "clear" in library.tsv) or the word is
    hard to picture; and no two words of one practice list show the same picture."""
    out = []
    by_word = content.library.by_word
    for p in content.library.pictures:
        e = by_word[p["word"]]
        # A library fix sets five words to medium whatever their picture, so they are left aside.
        if p["picEase"] != "hard" and len(e["picture"].split()) > 1 and not e["clear"] and p["word"] not in fixes.MEDIUM5:
            out.append(f"{p['word']}: a picture of several drawings, neither judged clear nor hard to picture")
    for name, pics in review.practice_lists(content):
        seen = {}
        for p in pics:
            picture = " ".join(by_word[p["word"]]["picture"].split())
            if picture in seen:
                out.append(f"{name}: {seen[picture]!r} and {p['word']!r} show the same picture")
            else:
                seen[picture] = p["word"]
    return out


def tree_files(content):
    """Every file the data modules name, as a path under the tree."""
    paths = set()
    d = content.modules
    reg = d["data/default-data.json"]["fileRegistry"]
    paths |= {"dev-pictures/" + p for p in reg.values()}
    paths |= {f"dev-pictures/words-v6/{s}.mp3" for s in d["data/voice-list.json"]}
    audio = d["data/audio-data.json"]
    for bank, folder in (("PHRASE_BANK", "phrases"), ("SENTENCE_BANK", "sentences"), ("ADULT_SENTENCE_BANK", "adult-sentences")):
        for items in audio[bank].values():
            paths |= {f"dev-pictures/{folder}/{f}" for _, f in items}
    for stories in audio["STORY_BANK"].values():
        for st in stories:
            paths.add(f"dev-pictures/story/{st['imgId']}.jpg")
            paths |= {f"dev-pictures/story-audio-v6/{st['imgId']}-{n}.mp3" for n in ("title", 1, 2, 3, 4)}
    for family, lst in audio["SYL_LISTS"].items():
        for items in lst["sounds"].values():
            paths |= {f"dev-pictures/syllables/{family}/{stem}.mp3" for _, stem in items}
    syl = d["data/syllable-data.json"]
    for sound, families in syl["items"].items():
        for family, codes in families.items():
            paths |= {f"dev-pictures/syllables/{family}/{c}.mp3" for c in codes}
    for family, table in syl["SYL_TIERS"].items():
        for tier in table.values():
            paths |= {f"dev-pictures/syllables/{family.lower()}/{code}.mp3" for _, code in tier["items"]}
    for sound, entry in d["data/baseline-data.json"].items():
        paths |= {"dev-pictures/" + w["pic"] for w in entry["words"]}
    for sound, entry in d["data/ear-data.json"]["EAR_V5"].items():
        for w in entry["words"]:
            paths.add("dev-pictures/ear-training/" + w["file"])
            paths |= {"dev-pictures/ear-training/" + e["file"] for e in w["errs"]}
    for items in d["data/ear-data.json"]["JUDGE_ITEMS"].values():
        for it in items:
            paths |= {"dev-pictures/" + it["right"], "dev-pictures/" + it["pic"]}
            paths |= {"dev-pictures/" + s["file"] for s in it["silly"]}
    mp = d["data/minpairs-data.json"]
    for p in mp["MINPAIRS"]:
        paths |= {f"dev-pictures/minimal-pairs/{p['af']}", f"dev-pictures/minimal-pairs/{p['bf']}"}
    paths |= {f"dev-pictures/minimal-pairs/pics/{slug(w)}.jpg" for w in mp["MINPAIR_PICS"]}
    for s in I.SOUNDS:
        paths |= {f"dev-pictures/isolation/audio_{s}.mp3", f"dev-pictures/isolation/single/{s}.mp3",
                  f"dev-pictures/isolation/iso_static_{s}.jpg", f"dev-pictures/isolation/iso_gif_{s}.gif",
                  f"dev-pictures/ear-training/friend-sounds/{s}.mp3", f"sound-friends/{s}.svg"}
    paths |= {f"dev-pictures/isolation/iso_static_R_{v}.jpg" for v in ("bunched", "flap", "trill")}
    paths |= {f"dev-pictures/isolation/iso_gif_R_{v}.gif" for v in ("bunched", "trill")}
    paths.add("dev-pictures/ear-training/onomatopoeia/CH.mp3")
    anatomy = d["data/anatomy-data.json"]
    paths.add("dev-pictures/" + anatomy["picture"])
    paths |= {f"dev-pictures/anatomy/{it['id']}.mp3" for it in anatomy["items"]}
    return paths


def recording_problems(media, where):
    """Every spoken recording keeps its first and last phone: checked from the phone times the
    synthesiser reported, kept beside each file in the cache. media: {tree path: recipe},
    where: {tree path: cached file}."""
    out = []
    for rel, recipe in sorted(media.items()):
        if recipe["kind"] != "speech" or "sound" in recipe:
            continue
        try:
            with open(speech.sidecar(where[rel]), encoding="utf-8") as f:
                info = json.load(f)
        except (OSError, ValueError):
            out.append(f"{rel}: no phone times beside the recording (delete it from the cache to make it again)")
            continue
        out += [f"{rel}: {p}" for p in phone_problems(info)]
    return out


STORY_TARGETS = 10


def story_problems(content, where):
    """Every story says its sound at least STORY_TARGETS times in its four sentences, counted
    in the phones the synthesiser said."""
    out = []
    for sound, stories in content.modules["data/audio-data.json"]["STORY_BANK"].items():
        phone = I._FEST[I.SOUND_IPA[sound]]
        for st in stories:
            n = 0
            for i in range(1, 5):
                rel = f"dev-pictures/story-audio-v6/{st['imgId']}-{i}.mp3"
                try:
                    with open(speech.sidecar(where[rel]), encoding="utf-8") as f:
                        n += sum(1 for p in json.load(f)["phones"] if p[0] == phone)
                except (OSError, ValueError, KeyError):
                    out.append(f"{rel}: no phone times beside the recording")
            if n < STORY_TARGETS:
                out.append(f"{sound} story {st['title']!r}: the sound is said {n} times, fewer than {STORY_TARGETS}")
    return out


def phone_problems(info):
    """What is wrong with one recording's phone times (see speech._write_phones)."""
    phones = info["phones"]
    if not phones:
        return ["the synthesiser reported no phone"]
    (kept_from, kept_to), (lead, tail) = info["kept"], info["pad"]
    first, last = phones[0], phones[-1]
    out = []
    if first[1] < kept_from - 0.001:
        out.append(f"the first phone /{first[0]}/ starts {kept_from - first[1]:.3f} s before the audio kept")
    if last[2] > kept_to + 0.001:
        out.append(f"the last phone /{last[0]}/ ends {last[2] - kept_to:.3f} s after the audio kept")
    if info["decoded"] + 0.005 < kept_to - kept_from + lead + tail:
        out.append(f"the file decodes as {info['decoded']:.3f} s, shorter than the "
                   f"{kept_to - kept_from + lead + tail:.3f} s of audio kept")
    for which, phone, db in (("first", first, info["edgeDb"][0]), ("last", last, info["edgeDb"][1])):
        if db < EDGE_FLOOR_DB:
            out.append(f"the {which} phone /{phone[0]}/ is silent ({db} dB)")
    return out
