"""The anatomy game: the articulators picture, the places of its 17 parts measured on that
picture, and a recording of each part's name and definition."""
from . import mouth

PICTURE_PX = 800
# id, group, label, definition, target kind, point on the drawing (400 × 400), catch radius
# in screen pixels or ellipse radii in percent of the picture.
ITEMS = [
    ("lower_lip", "active", "Lower lip", "Moves up to contact the upper lip or the teeth.", "dot", mouth.lower_lip(mouth.REST), 45),
    ("tongue_tip", "active", "Tongue tip", "The pointed front edge. It contacts the teeth or the alveolar ridge.", "dot", mouth.REST.tip, 22),
    ("tongue_blade", "active", "Tongue blade", "The flat surface just behind the tip. It works against the gum ridge.", "dot", mouth.REST.blade, 22),
    ("tongue_back", "active", "Tongue back", "The rear body of the tongue. It raises toward the soft palate.", "dot", mouth.REST.back, 22),
    ("soft_palate", "active", "Soft palate", "The muscular flap that opens or closes the nasal airway.", "dot", (264, 157), 24),
    ("vocal_folds", "active", "Vocal folds", "The muscular bands that vibrate to create voice.", "dot", (272, mouth.LARYNX[1]), 17),
    ("glottis", "active", "Glottis", "The opening between the vocal folds.", "dot", (286, mouth.LARYNX[1] + 10), 14),
    ("epiglottis", "active", "Epiglottis", "The cartilage flap that protects the windpipe during swallowing.", "dot", mouth.EPIGLOTTIS, 17),
    ("mandible", "active", "Mandible", "The hinged bone that opens and closes the mouth.", "dot", (92, 282), 38),
    ("upper_lip", "passive", "Upper lip", "The stationary target for the lower lip.", "dot", mouth.upper_lip(mouth.REST), 45),
    ("upper_incisors", "passive", "Upper incisors", "The cutting edge contacted by the tongue or the lower lip.", "dot", (99, 190), 28),
    ("alveolar_ridge", "passive", "Alveolar ridge", "The bony gum ridge directly behind the upper teeth.", "dot", mouth.RIDGE, 18),
    ("postalveolar", "passive", "Postalveolar", "The area directly behind the alveolar ridge.", "dot", mouth.POSTALVEOLAR, 16),
    ("hard_palate", "passive", "Hard palate", "The bony roof of the mouth.", "dot", mouth.HARD_PALATE, 20),
    ("oral_cavity", "resonant", "Oral cavity", "The mouth interior that shapes vowels and consonants.", "region", (178, 178), (7.0, 3.0)),
    ("nasal_cavity", "resonant", "Nasal cavity", "The nose chamber that adds nasal resonance.", "region", (170, 128), (18.0, 3.5)),
    ("pharyngeal_cavity", "resonant", "Pharyngeal cavity", "The throat passage that amplifies sound above the larynx.", "region", (279, 236), (2.5, 9.0)),
]


def picture():
    return mouth.svg(mouth.drawing(mouth.REST), width=PICTURE_PX, height=PICTURE_PX)


def add(content):
    content.dev("articulators.jpg", {"kind": "svg-jpg", "svg": picture(), "width": PICTURE_PX})
    items = []
    for ident, group, label, definition, kind, (x, y), catch in ITEMS:
        item = {"id": ident, "group": group, "label": label, "def": definition, "target": kind,
                "x": round(x / 4, 2), "y": round(y / 4, 2)}
        if kind == "dot":
            item["catch"] = catch
        else:
            item["rx"], item["ry"] = catch
        items.append(item)
        content.dev(f"anatomy/{ident}.mp3", {"kind": "speech", "text": f"{label}. {definition}"})
    content.modules["data/anatomy-data.json"] = {"picture": "articulators.jpg", "items": items}
