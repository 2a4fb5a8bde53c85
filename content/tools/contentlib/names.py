"""File-name and id rules of the content tree."""
import re


def slug(text):
    """Lower case; every run of characters other than a-z and 0-9 becomes one dash; no outer dashes."""
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def bank_file(text):
    """A phrase or sentence recording: lower case, punctuation dropped, blanks to dashes."""
    words = re.sub(r"[^a-z0-9 ]", "", text.lower()).split()
    return "-".join(words) + ".mp3"


def story_img_id(sound, title):
    """"P-story-TheHappyPuppy": the sound label and the title without blanks and punctuation."""
    return f"{sound}-story-" + re.sub(r"[^A-Za-z0-9]", "", title)


def story_slug(title):
    return re.sub(r"[^a-z0-9]+", "_", title.lower()).strip("_")


def phrase_match_key(text):
    """How a phrase text is matched against its own picture."""
    return " ".join(re.sub(r"[^a-z0-9]+", " ", text.lower()).split())


def voice_slug(word):
    """A picture's voice slug (display word, else word)."""
    w = re.sub(r" - copy$", "", word)
    w = re.sub(r"\s*\(\d+\)", "", w)
    w = re.sub(r"(?<=\D)\d+$", "", w)
    return slug(w.replace("_", " ").strip())
