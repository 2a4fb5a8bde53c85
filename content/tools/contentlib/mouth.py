"""Mouth pictures: a side view of the mouth and throat drawn for each sound (the still
picture of the isolation stage), an animation from rest to the sound and back, and the
articulators picture of the anatomy game with the places of its parts.

The drawing faces left in a 400 × 400 box. Every shape is computed from the few points
below, so the anatomy game's positions are read off the same numbers that draw the picture.
"""
from dataclasses import dataclass, replace

SKIN, LINE, TONGUE, TEETH, CAVITY = "#f6d2b8", "#7a4a35", "#e46b7a", "#ffffff", "#fbe7dc"
BLUE, NASAL, VOICE = "#2f7fd0", "#8e5cc7", "#e0a100"

# Fixed structures.
UPPER_INCISOR = [(96, 176), (104, 176), (101, 196), (95, 196)]
RIDGE = (110, 172)
POSTALVEOLAR = (132, 160)
HARD_PALATE = (175, 150)
PHARYNX_X = 292
EPIGLOTTIS = (272, 262)
LARYNX = (284, 318)


@dataclass(frozen=True)
class Posture:
    jaw: float = 10          # how far the lower jaw is open (px)
    lips: str = "open"       # open, closed, rounded, labiodental, spread
    tip: tuple = (112, 214)  # tongue tip
    blade: tuple = (140, 205)
    body: tuple = (190, 192)
    back: tuple = (242, 208)
    nasal: bool = False      # the soft palate lowered, air through the nose
    voiced: bool = False
    air: str = "none"        # none, mouth, burst, nose, throat
    trill: bool = False


REST = Posture()
ALVEOLAR = dict(tip=RIDGE, blade=(136, 180), body=(185, 190))
DENTAL = dict(tip=(90, 192), blade=(118, 196), body=(180, 196), jaw=12)
POST = dict(tip=(122, 178), blade=(146, 166), body=(188, 182), lips="rounded")
VELAR = dict(tip=(112, 222), blade=(140, 214), body=(200, 176), back=(246, 160))

POSTURES = {
    "P": Posture(lips="closed", jaw=4, air="burst"),
    "B": Posture(lips="closed", jaw=4, air="burst", voiced=True),
    "M": Posture(lips="closed", jaw=4, nasal=True, voiced=True, air="nose"),
    "F": Posture(lips="labiodental", jaw=6, air="mouth"),
    "V": Posture(lips="labiodental", jaw=6, air="mouth", voiced=True),
    "TH": Posture(**DENTAL, air="mouth"),
    "DH": Posture(**DENTAL, air="mouth", voiced=True),
    "T": Posture(**ALVEOLAR, jaw=6, air="burst"),
    "D": Posture(**ALVEOLAR, jaw=6, air="burst", voiced=True),
    "N": Posture(**ALVEOLAR, jaw=6, nasal=True, voiced=True, air="nose"),
    "S": Posture(tip=(114, 176), blade=(136, 182), body=(185, 190), jaw=4, lips="spread", air="mouth"),
    "Z": Posture(tip=(114, 176), blade=(136, 182), body=(185, 190), jaw=4, lips="spread", air="mouth", voiced=True),
    "L": Posture(**ALVEOLAR, jaw=10, air="mouth", voiced=True),
    "SH": Posture(**POST, jaw=6, air="mouth"),
    "ZH": Posture(**POST, jaw=6, air="mouth", voiced=True),
    "CH": Posture(**POST, jaw=6, air="burst"),
    "J": Posture(**POST, jaw=6, air="burst", voiced=True),
    "R": Posture(tip=(134, 170), blade=(126, 186), body=(190, 182), back=(236, 196), lips="rounded", jaw=8,
                 air="mouth", voiced=True),
    "Y": Posture(tip=(114, 210), blade=(140, 184), body=(178, 162), jaw=6, lips="spread", air="mouth", voiced=True),
    "K": Posture(**VELAR, jaw=8, air="burst"),
    "G": Posture(**VELAR, jaw=8, air="burst", voiced=True),
    "NG": Posture(**VELAR, jaw=8, nasal=True, voiced=True, air="nose"),
    "W": Posture(tip=(112, 220), blade=(140, 212), body=(196, 184), back=(238, 172), lips="rounded", jaw=6,
                 air="mouth", voiced=True),
    "H": Posture(jaw=18, air="throat"),
    "R_bunched": Posture(tip=(114, 216), blade=(146, 190), body=(184, 160), back=(236, 194), lips="rounded",
                         jaw=8, air="mouth", voiced=True),
    "R_flap": Posture(**ALVEOLAR, jaw=10, air="burst", voiced=True),
    "R_trill": Posture(**ALVEOLAR, jaw=10, air="mouth", voiced=True, trill=True),
}
LABELS = {"P": "p", "B": "b", "T": "t", "D": "d", "K": "k", "G": "ɡ", "F": "f", "V": "v", "TH": "θ",
          "DH": "ð", "S": "s", "Z": "z", "SH": "ʃ", "ZH": "ʒ", "H": "h", "CH": "tʃ", "J": "dʒ",
          "M": "m", "N": "n", "NG": "ŋ", "L": "l", "R": "ɹ", "W": "w", "Y": "j",
          "R_bunched": "ɹ", "R_flap": "ɾ", "R_trill": "r"}


def _mix(a, b, t):
    if isinstance(a, tuple):
        return tuple(x + (y - x) * t for x, y in zip(a, b))
    return a + (b - a) * t


def between(a, b, t):
    """A posture part of the way from a to b (for the animation)."""
    out = {}
    for f in ("jaw", "tip", "blade", "body", "back"):
        out[f] = _mix(getattr(a, f), getattr(b, f), t)
    near = b if t >= 0.5 else a
    return replace(near, **out)


def _p(pt):
    return f"{pt[0]:.1f},{pt[1]:.1f}"


def lower_lip(p):
    if p.lips == "closed":
        return (70, 198)
    if p.lips == "labiodental":
        return (90, 200)
    if p.lips == "rounded":
        return (58, 206 + p.jaw * 0.4)
    return (70, 204 + p.jaw)


def upper_lip(p):
    if p.lips == "rounded":
        return (58, 184)
    return (70, 182)


def _smooth(points):
    """A Catmull-Rom curve through the points, as cubic Bézier segments."""
    d = f"M{_p(points[0])}"
    for i in range(len(points) - 1):
        p0 = points[i - 1] if i > 0 else points[i]
        p1, p2 = points[i], points[i + 1]
        p3 = points[i + 2] if i + 2 < len(points) else p2
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += f" C{_p(c1)} {_p(c2)} {_p(p2)}"
    return d


def tongue_points(p):
    floor = (104, 238 + p.jaw)
    return [floor, (p.tip[0] - 2, (p.tip[1] + floor[1]) / 2 + 4), p.tip, p.blade, p.body, p.back, (262, 262), ROOT]


ROOT = (258, 302)


def drawing(p, label=None, burst=False):
    """The SVG body of one posture (without the outer svg element)."""
    jaw = p.jaw
    ll, ul = lower_lip(p), upper_lip(p)
    out = []
    # Head in profile: forehead, nose, lips, chin, neck; the back of the head to the right.
    out.append(f'<path d="M60,20 C56,60 62,80 70,100 C60,116 44,128 38,142 C44,152 56,156 64,160 '
               f'C66,170 {ul[0] - 6},{ul[1] - 10} {ul[0] - 4},{ul[1]} L{ll[0] - 4},{ll[1]} '
               f'C{ll[0] - 6},{ll[1] + 14} 66,{240 + jaw} 70,{262 + jaw} C74,{284 + jaw} 100,{300 + jaw} 150,{304 + jaw} '
               f'C190,{306 + jaw * 0.5} 214,316 222,340 L226,400 L380,400 L380,20 Z" '
               f'fill="{SKIN}" stroke="{LINE}" stroke-width="3" stroke-linejoin="round"/>')
    # Nasal cavity.
    out.append(f'<path d="M66,124 C110,104 210,100 268,118 L272,152 C220,144 150,142 100,152 C86,146 74,136 66,124 Z" '
               f'fill="{CAVITY}" stroke="{LINE}" stroke-width="2"/>')
    # Oral cavity and pharynx.
    out.append(f'<path d="M96,174 C150,150 222,146 262,154 L{PHARYNX_X},160 L{PHARYNX_X},336 L266,336 '
               f'C262,300 250,{276 + jaw * 0.4} 220,{270 + jaw} C170,{272 + jaw} 124,{268 + jaw} 98,{232 + jaw} Z" '
               f'fill="{CAVITY}"/>')
    # Tongue.
    tp = tongue_points(p)
    out.append(f'<path d="{_smooth(tp)} L236,{304 + jaw * 0.4} C190,{280 + jaw} 136,{276 + jaw} {_p(tp[0])} Z" '
               f'fill="{TONGUE}" stroke="{LINE}" stroke-width="2.5" stroke-linejoin="round"/>')
    # Hard palate with the alveolar ridge, and the soft palate: raised against the throat wall,
    # or lowered to let the air into the nose.
    out.append(f'<path d="M98,178 C102,168 106,168 {_p(RIDGE)} C128,156 150,150 {_p(HARD_PALATE)} L232,150" '
               f'fill="none" stroke="{LINE}" stroke-width="5" stroke-linecap="round"/>')
    velum_tip = (252, 196) if p.nasal else (286, 166)
    out.append(f'<path d="M232,150 C250,150 266,156 {_p(velum_tip)}" fill="none" stroke="{LINE}" '
               f'stroke-width="10" stroke-linecap="round"/>')
    # Throat wall, epiglottis and the vocal folds.
    out.append(f'<path d="M{PHARYNX_X},150 L{PHARYNX_X},346" stroke="{LINE}" stroke-width="3"/>')
    out.append(f'<path d="M260,306 C260,286 264,272 {_p(EPIGLOTTIS)}" fill="none" stroke="{LINE}" stroke-width="5" stroke-linecap="round"/>')
    out.append(f'<path d="M266,{LARYNX[1]} L{PHARYNX_X},{LARYNX[1]}" stroke="{LINE}" stroke-width="6"/>')
    # Teeth.
    out.append(f'<polygon points="{" ".join(_p(t) for t in UPPER_INCISOR)}" fill="{TEETH}" stroke="{LINE}" stroke-width="2"/>')
    lt = [(97, 204 + jaw), (104, 204 + jaw), (106, 224 + jaw), (99, 224 + jaw)]
    out.append(f'<polygon points="{" ".join(_p(t) for t in lt)}" fill="{TEETH}" stroke="{LINE}" stroke-width="2"/>')
    # Lips.
    out.append(f'<ellipse cx="{ul[0]}" cy="{ul[1]}" rx="12" ry="8" fill="#d9707a" stroke="{LINE}" stroke-width="2"/>')
    out.append(f'<ellipse cx="{ll[0]}" cy="{ll[1]}" rx="12" ry="8" fill="#d9707a" stroke="{LINE}" stroke-width="2"/>')
    # Air and voice.
    if p.voiced:
        out.append(f'<path d="M304,{LARYNX[1] - 14} l10,7 l-10,7 l10,7 l-10,7" fill="none" stroke="{VOICE}" stroke-width="4"/>')
    if p.air == "nose" or p.nasal:
        out.append(f'<path d="M236,128 C180,118 110,116 40,130" fill="none" stroke="{NASAL}" stroke-width="5" '
                   f'stroke-dasharray="10 7" marker-end="url(#arrow-n)"/>')
    y = (ul[1] + ll[1]) / 2
    if p.air == "mouth":
        out.append(f'<path d="M150,{y + 2} C110,{y} 70,{y} 20,{y}" fill="none" stroke="{BLUE}" stroke-width="5" '
                   f'stroke-dasharray="10 7" marker-end="url(#arrow)"/>')
    if p.air == "throat":
        out.append(f'<path d="M280,{LARYNX[1] - 20} C270,226 200,212 20,{y}" fill="none" stroke="{BLUE}" '
                   f'stroke-width="5" stroke-dasharray="10 7" marker-end="url(#arrow)"/>')
    if burst:
        out.append(f'<path d="M34,{y} l-16,-12 m16,12 l-22,0 m22,0 l-16,12" stroke="{BLUE}" stroke-width="5" stroke-linecap="round"/>')
    if p.trill:
        out.append(f'<path d="M{RIDGE[0] + 8},{RIDGE[1] + 16} q6,-7 12,0 q6,7 12,0 q6,-7 12,0" fill="none" stroke="{BLUE}" stroke-width="3"/>')
    if label:
        out.append(f'<text x="336" y="376" font-family="DejaVu Sans, sans-serif" font-size="46" font-weight="bold" '
                   f'fill="{LINE}" text-anchor="middle">/{label}/</text>')
    return "".join(out)


DEFS = (f'<defs><marker id="arrow" markerWidth="8" markerHeight="8" refX="4" refY="4" orient="auto">'
        f'<path d="M0,0 L8,4 L0,8 Z" fill="{BLUE}"/></marker>'
        f'<marker id="arrow-n" markerWidth="8" markerHeight="8" refX="4" refY="4" orient="auto">'
        f'<path d="M0,0 L8,4 L0,8 Z" fill="{NASAL}"/></marker></defs>')


def svg(body, width=400, height=400, box="0 0 400 400"):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{box}">'
            f'{DEFS}<rect x="-1000" y="-1000" width="3000" height="3000" fill="#ffffff"/>{body}</svg>')


def still(name):
    return svg(drawing(POSTURES[name], LABELS[name]))


def frames(name):
    """Rest → the sound (held) → released → rest."""
    target = POSTURES[name]
    steps = [0, 0.5, 1, 1, 1]
    out = [svg(drawing(between(REST, target, t), LABELS[name])) for t in steps]
    if target.air == "burst":
        out.append(svg(drawing(between(target, REST, 0.35), LABELS[name], burst=True)))
    out += [svg(drawing(between(target, REST, t), LABELS[name])) for t in (0.5, 1, 1)]
    return out


def add(content):
    for name in POSTURES:
        content.dev(f"isolation/iso_static_{name}.jpg", {"kind": "svg-jpg", "svg": still(name), "width": 400})
        if name != "R_flap":
            content.dev(f"isolation/iso_gif_{name}.gif", {"kind": "gif", "frames": frames(name), "delay": 18, "width": 320})
