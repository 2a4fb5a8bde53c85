"""The sound friends: one picture per sound (sound-friends/<S>.svg) and the two friend tables,
the isolation cue cards' and ear training's, each kept for its own screen."""
import re

# Isolation cue cards: friend, cue, key word, key word IPA, and the picture drawn for the friend.
CUE_CARDS = {
    "P": ("Popping Balloon", "p! p!", "Pig", "/pɪg/", "🎈 💥"),
    "B": ("Friendly Ghost", "b-b-b", "Ball", "/bɔːl/", "👻"),
    "T": ("Ticking Clock", "t-t-t", "Top", "/tɒp/", "⏰"),
    "D": ("Drum", "d-d-d", "Dog", "/dɒg/", "🥁"),
    "K": ("Crow", "k-k-k", "Cat", "/kæt/", "🐦‍⬛"),
    "G": ("Turkey", "g-g-g", "Go", "/gəʊ/", "🦃"),
    "F": ("Bunny Teeth", "fffff", "Fish", "/fɪʃ/", "🐰"),
    "V": ("Race Car", "vvvvv", "Van", "/væn/", "🏎️"),
    "TH": ("Cheeky Tongue", "thhhh", "Think", "/θɪŋk/", "😛"),
    "DH": ("Singing Tongue", "thhhh (voice on)", "This", "/ðɪs/", "👅 🎵"),
    "S": ("Snake", "sssss", "Sun", "/sʌn/", "🐍"),
    "Z": ("Bee", "zzzzz", "Zoo", "/zuː/", "🐝"),
    "SH": ("Quiet, Baby Sleeping", "shhhh", "Shoe", "/ʃuː/", "🤫 👶"),
    "ZH": ("Treasure Chest", "zhhhh", "Measure", "/ˈmɛʒə/", "💎 💰"),
    "H": ("Panting Puppy", "h-h-h", "Hat", "/hæt/", "🐶"),
    "CH": ("Train", "ch-ch-ch", "Chair", "/tʃeə/", "🚂"),
    "J": ("Jumping Kangaroo", "j-j-j", "Jump", "/dʒʌmp/", "🦘"),
    "M": ("Cow", "mmmmm", "Moon", "/muːn/", "🐄"),
    "N": ("No-No Child", "nnnnn", "Nose", "/nəʊz/", "🙅"),
    "NG": ("Ding-Dong Bell", "ngggg", "Sing", "/sɪŋ/", "🔔"),
    "L": ("Singing", "lllll", "Lion", "/ˈlaɪən/", "🧑‍🎤"),
    "R": ("Roaring Lion", "rrrrr", "Rabbit", "/ˈræbɪt/", "🦁"),
    "W": ("Slide", "w-w-w", "Water", "/ˈwɔːtə/", "🛝"),
    "Y": ("Cheering", "y-y-y", "Yellow", "/ˈjɛləʊ/", "🙌"),
}
# Ear training's sound friends (a picture symbol and a name).
EAR_TRAINING_CHARACTERS = {
    "P": ("🎈", "Popping Balloon"), "B": ("👻", "Friendly Ghost"), "T": ("🚰", "Dripping Faucet"),
    "D": ("🪵", "Rapid Drumming"), "K": ("🐦", "Cuckoo Bird"), "G": ("🥤", "Glugging Water"),
    "F": ("🐈", "Hissing Air Escaping Tire"), "V": ("🧹", "Toy Vacuum"), "S": ("🐍", "Hissing Snake"),
    "Z": ("🐝", "Buzzing Bee"), "SH": ("🤫", "Quiet Baby"), "ZH": ("⚔️", "Humming Lightsaber"),
    "TH": ("🪿", "Silly Goose"), "DH": ("🪥", "Toothbrush Buzz"), "H": ("🐶", "Panting Puppy"),
    "CH": ("🚂", "Chugging Train"), "M": ("🐄", "Mooing Cow"), "N": ("🚨", "Police Siren"),
    "NG": ("🔔", "Brass Bell"), "L": ("🎤", "Singing Voice"), "R": ("🦁", "Exaggerated Animal Roar"),
    "W": ("🛝", "Going Down Slide"), "Y": ("🙌", "Cheering"), "J": ("🦘", "Pogo Stick"),
}
BADGE = ["#fde68a", "#bfdbfe", "#bbf7d0", "#fecaca", "#ddd6fe", "#fed7aa"]


def friend_svg(emoji, tokens, n):
    spots = [(14, 14, 72)] if len(tokens) == 1 else [(6, 22, 50), (46, 30, 46)]
    body = "".join(emoji.place(t, x, y, s) for t, (x, y, s) in zip(tokens, spots))
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
           f'<circle cx="50" cy="50" r="48" fill="{BADGE[n % len(BADGE)]}"/>{body}</svg>')
    return re.sub(r"\s+", " ", svg)


def add(content):
    for n, (sound, (_, _, _, _, picture)) in enumerate(CUE_CARDS.items()):
        content.media[f"sound-friends/{sound}.svg"] = {"kind": "svg", "svg": friend_svg(content.emoji, picture.split(), n)}
    content.modules["data/sound-friends.json"] = {
        "cueCards": {s: {"friend": f, "cue": c, "word": w, "wordIpa": i, "picture": f"sound-friends/{s}.svg"}
                     for s, (f, c, w, i, _) in CUE_CARDS.items()},
        "EAR_TRAINING_CHARACTERS": {s: {"emoji": e, "name": n} for s, (e, n) in EAR_TRAINING_CHARACTERS.items()},
    }
