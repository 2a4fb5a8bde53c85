"""The content set's rules: file names, sound tags, clusters, error versions, minimal pairs,
and that the consistency check and the fix replay catch what they are for."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "content", "tools"))
from contentlib import check, coverage, ear, fixes, minpairs, speech, syllables  # noqa: E402
from contentlib import ipa as I  # noqa: E402
from contentlib.library import display_word, pic_ease  # noqa: E402
from contentlib.names import bank_file, slug, story_img_id, story_slug, voice_slug  # noqa: E402


class Names(unittest.TestCase):
    def test_slug(self):
        for text, want in [("Ice Cream", "ice-cream"), ("  yo-yo ", "yo-yo"), ("t-shirt!", "t-shirt"),
                           ("jack-o'-lantern", "jack-o-lantern"), ("--a__b--", "a-b")]:
            self.assertEqual(slug(text), want, text)

    def test_bank_file_drops_punctuation(self):
        for text, want in [("a pink pig", "a-pink-pig.mp3"),
                           ("The puppy plays in the park.", "the-puppy-plays-in-the-park.mp3"),
                           ("Please pass me the paper.", "please-pass-me-the-paper.mp3"),
                           ("a bird's nest", "a-birds-nest.mp3"), ("I check my e-mail.", "i-check-my-email.mp3")]:
            self.assertEqual(bank_file(text), want, text)

    def test_story_names(self):
        self.assertEqual(story_img_id("P", "The Happy Puppy"), "P-story-TheHappyPuppy")
        self.assertEqual(story_img_id("SH", "Shoes on a Shelf"), "SH-story-ShoesonaShelf")
        self.assertEqual(story_slug("Penny's Apple Pie"), "penny_s_apple_pie")

    def test_voice_slug(self):
        for word, want in [("cabbag roll", "cabbag-roll"), ("font (2)", "font"), ("soup1", "soup"),
                           ("robot - copy", "robot"), ("knife_sharpener", "knife-sharpener")]:
            self.assertEqual(voice_slug(word), want, word)

    def test_display_word(self):
        caps = {"monday", "grandma"}
        for word, want in [("yo-yo", "yo-yo"), ("monday", "Monday"), ("ice cream", "ice cream"),
                           ("t-shirt", "t shirt"), ("grandma", "Grandma")]:
            self.assertEqual(display_word(word, caps), want, word)


class Tags(unittest.TestCase):
    def test_tags_from_ipa(self):
        cases = [("bɑl", [("B", "initial"), ("L", "final")]),
                 ("wɔtɚ", [("W", "initial"), ("T", "medial")]),
                 ("ˈfɑ.ðɚ", [("F", "initial"), ("DH", "medial")]),
                 ("tʃɪp", [("CH", "initial"), ("P", "final")]),
                 ("pʌpi", [("P", "initial"), ("P", "medial")]),
                 ("aɪs kɹim", [("S", "medial"), ("K", "medial"), ("R", "medial"), ("M", "final")])]
        for ipa, want in cases:
            self.assertEqual(I.tags_from_ipa(ipa), want, ipa)

    def test_unknown_symbol_is_refused(self):
        with self.assertRaises(ValueError):
            I.phonemes("bɑlʔ")

    def test_cluster_words(self):
        cases = [("spoon", "spun", "S", True), ("spoon", "spun", "P", True), ("spoon", "spun", "N", False),
                 ("tree", "tɹi", "R", True), ("car", "kɑɹ", "R", False), ("ice cream", "aɪs kɹim", "K", False),
                 ("vest", "vɛst", "V", False), ("vest", "vɛst", "T", True)]
        for word, ipa, sound, want in cases:
            self.assertEqual(I.is_cluster_word(word, ipa, sound), want, (word, sound))

    def test_practice_tags(self):
        # In a name of two words a sound inside a cluster of its word is no single sound; a
        # medial /r/ counts only before a vowel; single words keep every tag (clusters are
        # the cluster step's business).
        cases = [("stɑp saɪn", [("P", "medial"), ("S", "medial"), ("N", "final")]),
                 ("swit pə.ˈteɪ.toʊ", [("T", "medial"), ("P", "medial")]),
                 ("ˈpɑɹ.ti", [("P", "initial"), ("T", "medial")]),
                 ("hɔɹs", [("H", "initial"), ("S", "final")]),
                 ("ˈkæ.ɹət", [("K", "initial"), ("R", "medial"), ("T", "final")]),
                 ("kɑɹ", [("K", "initial"), ("R", "final")]),
                 ("spun", [("S", "initial"), ("P", "medial"), ("N", "final")]),
                 ("hɑt dɔg", [("H", "initial"), ("T", "medial"), ("D", "medial"), ("G", "final")])]
        for ipa, want in cases:
            self.assertEqual(I.practice_tags(ipa), want, ipa)

    def test_codes(self):
        self.assertEqual(I.codes("ˈfɛ.dɚ"), "f-eh-d-er")
        self.assertEqual(I.codes("dʒʌmp"), "jh-ah-m-p")


class Syllables(unittest.TestCase):
    def test_place_sequences(self):
        for sound, want in [("T", "p t k"), ("S", "p s k"), ("K", "p t k"), ("H", "p t h"), ("G", "b d g"),
                            ("P", "p t k"), ("V", "v d g")]:
            self.assertEqual(" ".join(syllables.place_sequence(sound)), want, sound)

    def test_items_follow_availability(self):
        ng = syllables.items("NG")
        self.assertEqual(sorted(ng), ["vcv", "vcv-diph", "vt", "vtvt"])
        self.assertEqual(ng["vt"], ["aa-ng", "ah-ng", "ih-ng", "ae-ng", "eh-ng"])
        h = syllables.items("H")
        self.assertNotIn("vt", h)
        self.assertNotIn("tvt", h)
        t = syllables.items("T")
        self.assertIn("tro_t-aa-t-ax", t["variegated-stress"])
        self.assertIn("iamb_t-ax-t-aa", t["variegated-stress"])
        self.assertIn("p-aa-t-aa-k-aa", t["variegated-place"])
        self.assertEqual(len(t["vcv"]), 25)
        self.assertEqual(len(t["variegated-cv"]), 20)

    def test_stress_of_stress_items(self):
        self.assertEqual(syllables.syllabify("variegated-stress", "iamb_t-ax-t-aa"), [(0, ["t", "ə"]), (1, ["t", "ɑ"])])
        self.assertEqual(syllables.syllabify("vt", "aa-p"), [(1, ["ɑ", "p"])])


class ErrorVersions(unittest.TestCase):
    def test_only_the_target_changes(self):
        self.assertEqual(ear.changed("pɪg", "P", "initial", "b"), [(1, ["b", "ɪ", "g"])])
        self.assertEqual(ear.changed("ˈfɛ.ðɚ", "DH", "medial", "d"), [(1, ["f", "ɛ"]), (0, ["d", "ɚ"])])
        self.assertEqual(ear.changed("kɑɹ", "R", "final", None), [(1, ["k", "ɑ"])])

    def test_a_position_without_the_sound_is_refused(self):
        with self.assertRaises(ValueError):
            ear.changed("ˈkæ.bɪdʒ", "K", "final", "t")


class MinimalPairs(unittest.TestCase):
    def test_difference(self):
        self.assertEqual(minpairs._difference(["p", "aɪ"], ["b", "aɪ"]), (0, "b"))
        self.assertEqual(minpairs._difference(["h", "ɛ", "ɹ"], ["ɛ", "ɹ"]), (0, None))
        with self.assertRaises(ValueError):
            minpairs._difference(["k", "æ", "t"], ["d", "ɔ", "g"])


def picture(word, ipa, tags, **kw):
    rec = {"id": "pic_x", "word": word, "displayWord": word, "ipa": ipa, "active": True, "vocab": "child",
           "sounds": [{"sound": s, "position": p} for s, p in tags], "syllables": I.syllable_count(ipa),
           "picEase": "easy", "audioId": f"wv6_{slug(word)}", "imageId": f"img_{slug(word)}"}
    rec["sound"], rec["position"] = tags[0] if tags else ("", "")
    rec.update(kw)
    return rec


LISTS = {"adultOnly": ["wine"], "rareForChildren": ["than"], "kMedialKeep": ["bucket"], "capitalised": ["monday"],
         "hardToPicture": ["than"], "mediumToPicture": ["soothe"]}


class FixReplay(unittest.TestCase):
    def changes(self, pic):
        return [(f, w) for f, w, _ in fixes.replay([pic], LISTS, [slug(pic["word"])])]

    def test_a_consistent_picture_is_left_alone(self):
        self.assertEqual(self.changes(picture("bucket", "ˈbʌ.kət", [("B", "initial"), ("K", "medial"), ("T", "final")])), [])

    def test_each_fix_notices_its_own_case(self):
        cases = [
            (picture("taco", "ˈtɑ.koʊ", [("T", "initial"), ("K", "medial")]), "k_medial_v1"),
            (picture("wine", "waɪn", [("W", "initial"), ("N", "final")]), "vocab_v2"),
            (picture("than", "ðæn", [("DH", "initial"), ("N", "final")], picEase="hard"), "vocab_v3"),
            (picture("soothe", "suð", [("S", "initial"), ("DH", "final")]), "pic_ease_v1"),
            (picture("monday", "ˈmʌn.deɪ", [("M", "initial"), ("D", "medial")]), "disp_clean_v1"),
            (picture("pig", "pɪg", [("P", "initial")], audioId="aud_123"), "voice_v6"),
        ]
        for pic, fix in cases:
            self.assertIn(fix, [f for f, _ in self.changes(pic)], pic["word"])


class Check(unittest.TestCase):
    class Fake:
        def __init__(self, pictures, media):
            self.library = type("L", (), {"pictures": pictures})()
            self.media = media

    def test_a_tag_outside_the_ipa_is_reported(self):
        fake = self.Fake([picture("cat", "kæt", [("K", "initial"), ("S", "final")])], {})
        self.assertTrue(any("S-final" in p for p in check.data_problems(fake)))

    def test_an_impossible_position_is_reported(self):
        fake = self.Fake([picture("hah", "hɑh", [("H", "initial"), ("H", "final")])], {})
        self.assertTrue(any("never takes" in p for p in check.data_problems(fake)))

    def test_a_bad_slug_is_reported(self):
        fake = self.Fake([], {"dev-pictures/words-v6/Ice Cream.mp3": {}})
        self.assertTrue(any("not a slug" in p for p in check.data_problems(fake)))

    def test_floors(self):
        pics = [picture(w, ipa, I.tags_from_ipa(ipa)) for w, ipa in [("zoo", "zu"), ("zip", "zɪp")]]
        counts = coverage.counts(pics, lambda p: True)
        self.assertEqual(counts[("Z", "word-i")], 2)
        self.assertLess(counts[("Z", "word-i")], coverage.floor("Z", "word-i"))


class Recordings(unittest.TestCase):
    GOOD = {"phones": [["th", 0.195, 0.335], ["ah", 0.335, 0.485], ["m", 0.485, 0.63]],
            "kept": [0.145, 0.75], "pad": [0.08, 0.15], "edgeDb": [-44.2, -17.7], "decoded": 0.888}

    def test_a_recording_that_keeps_every_phone_passes(self):
        self.assertEqual(check.phone_problems(self.GOOD), [])

    def test_each_loss_is_reported(self):
        cases = [({"kept": [0.25, 0.75]}, "first phone /th/ starts 0.055 s before the audio kept"),
                 ({"kept": [0.145, 0.6]}, "last phone /m/ ends 0.030 s after the audio kept"),
                 ({"decoded": 0.5}, "decodes as 0.500 s, shorter than"),
                 ({"edgeDb": [-90.0, -17.7]}, "first phone /th/ is silent (-90.0 dB)"),
                 ({"edgeDb": [-44.2, -120.0]}, "last phone /m/ is silent (-120.0 dB)"),
                 ({"phones": []}, "no phone")]
        for change, want in cases:
            found = check.phone_problems(dict(self.GOOD, **change))
            self.assertTrue(any(want in p for p in found), (change, found))

    def test_a_recording_without_phone_times_is_reported(self):
        with tempfile.TemporaryDirectory() as d:
            media = {"dev-pictures/words-v6/thumb.mp3": {"kind": "speech", "text": "thumb"},
                     "dev-pictures/isolation/audio_S.mp3": {"kind": "speech", "words": [], "sound": {"segment": 2}}}
            where = {k: os.path.join(d, f"{i}.mp3") for i, k in enumerate(media)}
            found = check.recording_problems(media, where)
            self.assertEqual(len(found), 1, found)
            self.assertIn("words-v6/thumb.mp3: no phone times", found[0])
            with open(speech.sidecar(where["dev-pictures/words-v6/thumb.mp3"]), "w") as f:
                json.dump(dict(self.GOOD, kept=[0.3, 0.75]), f)
            found = check.recording_problems(media, where)
            self.assertEqual(len(found), 1, found)
            self.assertIn("words-v6/thumb.mp3: the first phone /th/", found[0])

    def test_a_thin_story_is_reported(self):
        with tempfile.TemporaryDirectory() as d:
            story = {"title": "The Moth", "imgId": "TH-story-TheMoth"}
            content = type("C", (), {"modules": {"data/audio-data.json": {"STORY_BANK": {"TH": [story]}}}})()
            where = {}
            for n, count in zip(range(1, 5), (3, 2, 2, 2)):
                rel = f"dev-pictures/story-audio-v6/TH-story-TheMoth-{n}.mp3"
                where[rel] = os.path.join(d, f"{n}.mp3")
                with open(speech.sidecar(where[rel]), "w") as f:
                    json.dump({"phones": [["th", 0, 0.1]] * count + [["dh", 0.1, 0.2]] * 4}, f)
            found = check.story_problems(content, where)
            self.assertEqual(found, ["TH story 'The Moth': the sound is said 9 times, fewer than 10"])
            with open(speech.sidecar(where[rel]), "w") as f:
                json.dump({"phones": [["th", 0, 0.1]] * 3}, f)
            self.assertEqual(check.story_problems(content, where), [])


class ShownPictures(unittest.TestCase):
    @staticmethod
    def content(rows):
        """rows: (word, ipa, picture, picEase, clear)"""
        pics, by_word = [], {}
        for word, ipa, drawing, ease, clear in rows:
            rec = picture(word, ipa, I.tags_from_ipa(ipa), picEase=ease)
            pics.append(rec)
            by_word[word] = {"record": rec, "picture": drawing, "clear": clear}
        library = type("L", (), {"pictures": pics, "by_word": by_word})()
        return type("C", (), {"library": library, "modules": {"data/minpairs-data.json": {"MINPAIRS": []}}})()

    def test_clear_pictures_pass(self):
        rows = [("cat", "kæt", "🐱", "easy", False), ("cats", "kæts", "🐱 🐱", "easy", True),
                ("cup", "kʌp", "🥤 🍵", "hard", False), ("cop", "kɑp", "🐱", "hard", False)]
        self.assertEqual(check.picture_problems(self.content(rows)), [])

    def test_each_unclear_picture_is_reported(self):
        cases = [([("chin", "tʃɪn", "🧔 👇", "easy", False)],
                  "chin: a picture of several drawings, neither judged clear nor hard to picture"),
                 ([("fan", "fæn", "🪭", "easy", False), ("fin", "fɪn", "🪭", "easy", False)],
                  "F-word-i: 'fan' and 'fin' show the same picture")]
        for rows, want in cases:
            self.assertIn(want, check.picture_problems(self.content(rows)))


class PictureEase(unittest.TestCase):
    def test_lists_and_default(self):
        self.assertEqual(pic_ease("than", LISTS), "hard")
        self.assertEqual(pic_ease("soothe", LISTS), "medium")
        self.assertEqual(pic_ease("pig", LISTS), "easy")


if __name__ == "__main__":
    unittest.main()
