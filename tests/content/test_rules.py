"""The content set's rules: file names, sound tags, clusters, error versions, minimal pairs,
and that the consistency check and the fix replay catch what they are for."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "content", "tools"))
from contentlib import check, coverage, ear, fixes, minpairs, syllables  # noqa: E402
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


class PictureEase(unittest.TestCase):
    def test_lists_and_default(self):
        self.assertEqual(pic_ease("than", LISTS), "hard")
        self.assertEqual(pic_ease("soothe", LISTS), "medium")
        self.assertEqual(pic_ease("pig", LISTS), "easy")


if __name__ == "__main__":
    unittest.main()
