"""Connected speech: the phrase and sentence banks, the stories with their four-panel
pictures and recordings, and the legacy syllable lists kept in the same data module."""
import os

from . import ipa as I
from . import syllables
from .names import bank_file, story_img_id, story_slug
from .sources import SourceError, read_tsv

BANKS = {"phrase": ("PHRASE_BANK", "phrases"), "sentence": ("SENTENCE_BANK", "sentences"),
         "adult": ("ADULT_SENTENCE_BANK", "adult-sentences")}
# The older list steps' syllables, by the folder their recordings are in.
SYL_LIST_FAMILIES = {"redup-cv": "reduplicated CV", "variegated-cv": "variegated CV", "vcv": "V-CV",
                     "vcv-diph": "diphthong-TV", "vtvt": "reduplicated VC", "variegated-vc": "variegated VC",
                     "clusters": "clusters", "variegated-place": "heterorganic"}

# The story picture: four panels side by side with white gutters that the panel cutter finds
# at the quarter lines; the panels are tinted so that no panel column counts as light.
STORY_W, STORY_H, MARGIN, GUTTER = 1200, 330, 12, 24
PANEL_W = (STORY_W - 2 * MARGIN - 3 * GUTTER) // 4
PANEL_TINTS = ["#cfe3f7", "#d6efd0", "#f7dccb", "#e6d7f2"]


def story_svg(emoji, panels):
    body = []
    for i, tokens in enumerate(panels):
        x = MARGIN + i * (PANEL_W + GUTTER)
        h = STORY_H - 2 * MARGIN
        body.append(f'<rect x="{x}" y="{MARGIN}" width="{PANEL_W}" height="{h}" rx="18" fill="{PANEL_TINTS[i]}"/>')
        size = PANEL_W - 36
        spots = {1: [(0.5, 0.5, 0.78)], 2: [(0.29, 0.5, 0.5), (0.71, 0.5, 0.5)],
                 3: [(0.28, 0.33, 0.44), (0.72, 0.33, 0.44), (0.5, 0.72, 0.44)]}[len(tokens)]
        for t, (cx, cy, s) in zip(tokens, spots):
            side = size * s
            body.append(emoji.place(t, x + PANEL_W * cx - side / 2, MARGIN + h * cy - side / 2, side))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{STORY_W}" height="{STORY_H}" '
            f'viewBox="0 0 {STORY_W} {STORY_H}"><rect width="{STORY_W}" height="{STORY_H}" fill="#ffffff"/>'
            + "".join(body) + "</svg>")


def add(content):
    data = content.data
    banks = {name: {s: [] for s in I.SOUNDS} for name, _ in BANKS.values()}
    seen = {}
    for line, cols in read_tsv(os.path.join(data, "banks.tsv"), 3):
        bank, sound, text = cols
        if bank not in BANKS or sound not in I.SOUND_IPA:
            raise SourceError(f"banks.tsv:{line}: unknown bank or sound")
        name, folder = BANKS[bank]
        file = bank_file(text)
        key = f"{folder}/{file}"
        if key in seen and seen[key] != text:
            raise SourceError(f"banks.tsv:{line}: {key} is already the recording of {seen[key]!r}")
        seen[key] = text
        banks[name][sound].append([text, file])
        content.dev(key, {"kind": "speech", "text": text})

    stories = {s: [] for s in I.SOUNDS}
    for line, cols in read_tsv(os.path.join(data, "stories.tsv"), 7):
        sound, title, *sentences, panels = cols
        img = story_img_id(sound, title)
        tokens = [p.split() for p in panels.split(";")]
        if len(tokens) != 4 or not all(1 <= len(t) <= 3 for t in tokens):
            raise SourceError(f"stories.tsv:{line}: four panels of one to three pictures each")
        content.dev(f"story/{img}.jpg", {"kind": "svg-jpg", "svg": story_svg(content.emoji, tokens), "width": STORY_W})
        content.dev(f"story-audio-v6/{img}-title.mp3", {"kind": "speech", "text": title})
        for n, sentence in enumerate(sentences, 1):
            content.dev(f"story-audio-v6/{img}-{n}.mp3", {"kind": "speech", "text": sentence})
        stories[sound].append({"title": title, "imgId": img, "slug": story_slug(title), "sentences": sentences})

    syl_lists = {family: {} for family in SYL_LIST_FAMILIES}
    for s in I.SOUNDS:
        for family, codes in syllables.items(s).items():
            if family in syl_lists:
                syl_lists[family][s] = [[syllables.ipa_of(family, c), c] for c in codes]
    content.modules["data/audio-data.json"] = {
        **banks, "STORY_BANK": stories,
        "SYL_LISTS": {f: {"name": SYL_LIST_FAMILIES[f], "sounds": v} for f, v in syl_lists.items()},
        "WORD_AUDIO_FILES": []}
