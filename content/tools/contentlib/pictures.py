"""Pictures: emoji artwork of four free sets (Twemoji CC-BY 4.0, Fluent Emoji Flat MIT, Noto
Emoji Apache-2.0, OpenMoji CC-BY-SA 4.0) placed on white and rendered to JPEG, GIF or SVG.

Recipes:
  {"kind": "emoji", "emoji": ["🐷"], "size": 320}        one to four pictures on white (tokens
                                                          as Emoji.inner reads them)
  {"kind": "svg-jpg", "svg": "<svg…>", "width": w}        a drawn picture as JPEG
  {"kind": "gif", "frames": ["<svg…>", …], "delay": cs}   an animation
  {"kind": "svg", "svg": "<svg…>"}                        an SVG file as it is
"""
import json
import os
import re
import subprocess

VERSION = "pictures-2"
JPEG_QUALITY = "85"


# The picture sets besides Twemoji, by the prefix a picture token names them with
# ("fluent:frog", "noto:frog", "openmoji:1F438"), with the npm package each comes from.
SETS = {"fluent": "@iconify-json/fluent-emoji-flat", "noto": "@iconify-json/noto", "openmoji": "openmoji"}
SET_TITLES = {"twemoji": "Twemoji", "fluent": "Fluent Emoji Flat", "noto": "Noto Emoji", "openmoji": "OpenMoji"}


class Emoji:
    """The picture artwork, looked up by token: an emoji character (or several, as one
    sequence) is a Twemoji drawing; "set:name" is a drawing of another set; "color:#rrggbb"
    is a colour swatch. folder: Twemoji's SVG folder, inside the content's node_modules."""

    def __init__(self, folder):
        self.folder = folder
        self.modules = os.path.normpath(os.path.join(folder, "..", ".."))
        self._cache = {}
        self._iconify = {}
        self._placed = 0

    def file(self, token):
        cps = [f"{ord(c):x}" for c in token]
        for name in ("-".join(cps), "-".join(c for c in cps if c != "fe0f")):
            path = os.path.join(self.folder, name + ".svg")
            if os.path.exists(path):
                return path
        return None

    @staticmethod
    def set_of(token):
        prefix, sep, _ = token.partition(":")
        return prefix if sep and prefix in SETS else "twemoji"

    def version(self, set_name):
        folder = self.folder if set_name == "twemoji" else os.path.join(self.modules, SETS[set_name])
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            return f"{set_name}-{json.load(f)['version']}"

    def inner(self, token):
        """The drawing of one token as (viewBox, inner markup)."""
        if token not in self._cache:
            set_name = self.set_of(token)
            if set_name == "twemoji":
                path = self.file(token)
                if not path:
                    raise KeyError(f"no Twemoji picture for {token!r}")
                text = open(path, encoding="utf-8").read()
            elif set_name == "openmoji":
                path = os.path.join(self.modules, SETS["openmoji"], "color", "svg", token.split(":", 1)[1].upper() + ".svg")
                if not os.path.exists(path):
                    raise KeyError(f"no OpenMoji picture {token!r}")
                text = open(path, encoding="utf-8").read()
            else:
                self._cache[token] = self._iconify_icon(set_name, token.split(":", 1)[1])
                return self._cache[token]
            m = re.match(r'\s*(?:<\?xml[^>]*>\s*)?<svg[^>]*viewBox="([^"]+)"[^>]*>(.*)</svg>\s*$', text, re.S)
            self._cache[token] = (m.group(1), m.group(2))
        return self._cache[token]

    def _iconify_icon(self, set_name, name):
        if set_name not in self._iconify:
            with open(os.path.join(self.modules, SETS[set_name], "icons.json"), encoding="utf-8") as f:
                self._iconify[set_name] = json.load(f)
        data = self._iconify[set_name]
        icon = data["icons"].get(name)
        if icon is None:
            alias = data.get("aliases", {}).get(name)
            if alias is None or alias.get("hFlip"):
                raise KeyError(f"no {SET_TITLES[set_name]} picture {name!r}")
            icon = data["icons"][alias["parent"]]
        w, h = icon.get("width", data.get("width", 16)), icon.get("height", data.get("height", 16))
        return f"{icon.get('left', 0)} {icon.get('top', 0)} {w} {h}", icon["body"]

    def place(self, token, x, y, size):
        """A picture (or a colour swatch "color:#rrggbb") drawn in the square (x, y, size)."""
        if token.startswith("color:"):
            r = size * 0.42
            c = size / 2
            return (f'<circle cx="{x + c:.2f}" cy="{y + c:.2f}" r="{r:.2f}" fill="{token[6:]}" '
                    f'stroke="#00000022" stroke-width="{size * 0.02:.2f}"/>')
        box, inner = self.inner(token)
        if "id=" in inner:
            # The gradient ids of two drawings in one picture must not meet.
            self._placed += 1
            p = f"d{self._placed}-"
            inner = re.sub(r'id="([^"]+)"', lambda m: f'id="{p}{m.group(1)}"', inner)
            inner = re.sub(r'(url\(#|href="#)([^)"]+)', lambda m: m.group(1) + p + m.group(2), inner)
        return f'<svg x="{x:.2f}" y="{y:.2f}" width="{size:.2f}" height="{size:.2f}" viewBox="{box}">{inner}</svg>'

    def exists(self, token):
        try:
            self.inner(token)
            return True
        except KeyError:
            return False

# Where one to four emoji sit in a 100 × 100 picture.
LAYOUTS = {
    1: [(8, 8, 84)],
    2: [(2, 26, 48), (50, 26, 48)],
    3: [(2, 8, 46), (52, 8, 46), (27, 52, 46)],
    4: [(4, 4, 44), (52, 4, 44), (4, 52, 44), (52, 52, 44)],
}


def emoji_svg(emoji, tokens, background="#ffffff"):
    spots = LAYOUTS[len(tokens)]
    body = "".join(emoji.place(t, x, y, s) for t, (x, y, s) in zip(tokens, spots))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
            f'<rect width="100" height="100" fill="{background}"/>{body}</svg>')


def render(batch, tmp, emoji):
    for i, (recipe, out) in enumerate(batch):
        kind = recipe["kind"]
        part = f"{out}.{os.getpid()}.part"
        if kind == "svg":
            with open(part, "w", encoding="utf-8") as f:
                f.write(recipe["svg"])
        elif kind == "gif":
            frames = []
            for j, svg in enumerate(recipe["frames"]):
                frames.append(_png(svg, os.path.join(tmp, f"f{i}_{j}"), recipe.get("width", 320)))
            subprocess.run(["convert", "-delay", str(recipe.get("delay", 12)), "-loop", "0"] + frames
                           + ["-layers", "Optimize", "gif:" + part], check=True)
        else:
            svg = emoji_svg(emoji, recipe["emoji"]) if kind == "emoji" else recipe["svg"]
            png = _png(svg, os.path.join(tmp, f"p{i}"), recipe.get("width", recipe.get("size", 320)))
            subprocess.run(["convert", png, "-background", "white", "-flatten", "-strip",
                            "-quality", JPEG_QUALITY, "jpg:" + part], check=True)
        os.replace(part, out)


def _png(svg, base, width):
    src, png = base + ".svg", base + ".png"
    with open(src, "w", encoding="utf-8") as f:
        f.write(svg)
    subprocess.run(["rsvg-convert", "-w", str(width), "-b", "white", "-o", png, src], check=True)
    return png
