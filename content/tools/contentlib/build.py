"""The content set as one object: every data module and every media file with its recipe."""
import json
import os

from . import ipa as I
from . import anatomy, baseline, connected, ear, friends, guides, isolation, minpairs, mouth, notes, syllables
from .build_util import say_pron
from .library import EXPORTED_AT, Library
from .names import voice_slug
from .sources import read_json

PICTURE_SIZE = 320


class Content:
    def __init__(self, data, emoji):
        self.data = data
        self.emoji = emoji
        self.lists = read_json(os.path.join(data, "word-lists.json"))
        self.library = Library(os.path.join(data, "library.tsv"), self.lists)
        self.media = {}     # path under the tree → recipe
        self.modules = {}   # path under the tree → JSON value
        self.voice = {}     # voice slug → pronunciation said in words-v6/
        self._library_media()
        self._syllables()
        isolation.add(self)
        baseline.add(self)
        ear.add(self)
        minpairs.add(self)
        connected.add(self)
        mouth.add(self)
        anatomy.add(self)
        friends.add(self)
        guides.add(self)
        notes.add(self)
        self._seed()

    def dev(self, rel, recipe):
        self.media["dev-pictures/" + rel] = recipe

    def word_recording(self, word, pron):
        """words-v6/<slug>.mp3 for a word; the same slug always says the same thing."""
        s = voice_slug(word)
        if s in self.voice and self.voice[s] != pron:
            raise ValueError(f"words-v6/{s}.mp3 would say both /{self.voice[s]}/ and /{pron}/")
        self.voice[s] = pron
        self.dev(f"words-v6/{s}.mp3", say_pron(pron))
        return f"words-v6/{s}.mp3"

    def _library_media(self):
        for word, entry in self.library.by_word.items():
            self.dev(entry["path"], {"kind": "emoji", "emoji": entry["picture"].split(), "size": PICTURE_SIZE})
            self.word_recording(entry["record"]["displayWord"], entry["pron"])

    def _syllables(self):
        for sound in I.SOUNDS:
            for family, codes in syllables.items(sound).items():
                for code in codes:
                    self.dev(f"syllables/{family}/{code}.mp3", syllables.recipe(family, code))

    def _seed(self):
        lib = self.library
        self.modules["data/default-data.json"] = {
            "exportedAt": EXPORTED_AT,
            "version": 14,
            "therapy": {
                "organizations": [], "professionals": [], "children": [],
                "pictureLibrary": lib.pictures,
                "customCapitalized": [], "customDisplayNames": {}, "customSoundTags": {},
            },
            "fileRegistry": lib.registry(),
            "media": {},
        }
        self.modules["data/ipa-map.json"] = lib.ipa_map()
        self.modules["data/word-lists.json"] = self.lists

    def finish(self):
        self.modules["data/voice-list.json"] = sorted(self.voice)

    def write_data(self, tree):
        for rel, value in self.modules.items():
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            text = json.dumps(value, ensure_ascii=False, indent=1) + "\n"
            if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
        return list(self.modules)
