"""Small data modules: the lists the library fixes add from, the tables the fixes apply,
phrase pictures and the picture attribution."""

ATTRIBUTION = {
    "pictures": ("Pictures: Twemoji by Twitter, Inc. and other contributors, and by jdecked and other "
                 "contributors, licensed under CC-BY 4.0 (https://creativecommons.org/licenses/by/4.0/); "
                 "Fluent Emoji by Microsoft Corporation, MIT licence; Noto Emoji by Google Inc., Apache "
                 "License 2.0; OpenMoji, the open-source emoji and icon project, licensed under CC BY-SA 4.0 "
                 "(https://creativecommons.org/licenses/by-sa/4.0/). Arranged and rendered for Merrowind."),
    "voice": ("Recordings: made with the Festival Speech Synthesis System and the CMU US SLT voice "
              "(Carnegie Mellon University, free licence)."),
    "drawings": "Mouth and articulator drawings: made for Merrowind.",
}


def add(content):
    # The seed already holds every built-in picture with correct tags, pronunciations and
    # vocabulary, so the fixes that add or correct pictures have nothing to add.
    content.modules["data/newpics-data.json"] = {"NEW_PICTURES": [], "THIN_STEP_PICTURES": [], "TEST_PICTURES": []}
    content.modules["data/library-fixes.json"] = {
        "ipa_v1": [], "tags_v1": {"wrongTags": [], "emptyIpaWords": []},
        "k_medial_v1": {"keep": content.lists["kMedialKeep"], "adultWords": []},
        "typos": {"cabbag roll": "cabbage roll"}}
    content.modules["data/phrasepics-data.json"] = {"PHRASE_PICTURES": [], "PATTERNS": [], "REGISTRY_OVERRIDES": {}}
    content.modules["data/attribution.json"] = ATTRIBUTION
