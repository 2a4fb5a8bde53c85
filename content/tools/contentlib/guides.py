"""The isolation stage's elicitation guide (elicit-data): checked for the structure every
sound must have and passed on as it was written."""
import os

from . import ipa as I
from .sources import SourceError, read_json

PHASE_TITLES = ["Phase 1: Placement & Clinical Cues", "Phase 2: Derivation & Shaping",
                "Phase 3: Kid Games & Playful Props", "Phase 4: Adult Strategies (Stroke/Apraxia)",
                "Phase 5: Progression (Syllables to Phrases)"]
STARTS = {"TS", "blow", "spot", "click", "hum", "cough", "gargle", "sigh", "ah", "ee", "oo"}


def add(content):
    guide = read_json(os.path.join(content.data, "elicit.json"))
    refs = guide["references"]
    problems = []
    for s in I.SOUNDS:
        g = guide["sounds"].get(s)
        if not g:
            problems.append(f"{s}: no guide")
            continue
        if not 1 <= len(g["childSteps"]) <= 4:
            problems.append(f"{s}: 1 to 4 child steps")
        if [p["title"] for p in g["phases"]] != PHASE_TITLES:
            problems.append(f"{s}: the five phases with their fixed titles")
        for p in g["phases"]:
            for item in p["items"]:
                if not item.startswith("<strong>"):
                    problems.append(f"{s}: phase item without a bold lead-in: {item[:40]}")
        if not 2 <= len(g["ways"]) <= 4 or not 1 <= len(g["fixes"]) <= 4:
            problems.append(f"{s}: 2 to 4 ways and 1 to 4 fixes")
        for w in g["ways"]:
            if w["from"] not in I.SOUND_IPA and w["from"] not in STARTS:
                problems.append(f"{s}: way {w['title']!r} starts from {w['from']!r}")
        tags = [w["src"] for w in g["ways"]] + [f.get("src") for f in g["fixes"] if f.get("src")] + [g["vowels"]["src"]]
        problems += [f"{s}: unknown source tag {t!r}" for t in tags if t not in refs]
    if guide["intro"]["src"] not in refs:
        problems.append("intro: unknown source tag")
    if problems:
        raise SourceError("elicit.json: " + "; ".join(problems))
    content.modules["data/elicit-data.json"] = guide
