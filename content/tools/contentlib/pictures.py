"""Pictures: Twemoji artwork (CC-BY 4.0) placed on white and rendered to JPEG, GIF or SVG.

Recipes:
  {"kind": "emoji", "emoji": ["🐷"], "size": 320}        one to four emoji on white
  {"kind": "svg-jpg", "svg": "<svg…>", "width": w}        a drawn picture as JPEG
  {"kind": "gif", "frames": ["<svg…>", …], "delay": cs}   an animation
  {"kind": "svg", "svg": "<svg…>"}                        an SVG file as it is
"""
import os
import re
import subprocess

VERSION = "pictures-2"
JPEG_QUALITY = "85"


class Emoji:
    """The Twemoji SVG files, looked up by emoji character(s) or by a colour token."""

    def __init__(self, folder):
        self.folder = folder
        self._cache = {}

    def file(self, token):
        cps = [f"{ord(c):x}" for c in token]
        for name in ("-".join(cps), "-".join(c for c in cps if c != "fe0f")):
            path = os.path.join(self.folder, name + ".svg")
            if os.path.exists(path):
                return path
        return None

    def inner(self, token):
        """The drawing of one emoji as (viewBox, inner markup)."""
        if token not in self._cache:
            path = self.file(token)
            if not path:
                raise KeyError(f"no Twemoji picture for {token!r}")
            text = open(path, encoding="utf-8").read()
            m = re.match(r'\s*<svg[^>]*viewBox="([^"]+)"[^>]*>(.*)</svg>\s*$', text, re.S)
            self._cache[token] = (m.group(1), m.group(2))
        return self._cache[token]

    def place(self, token, x, y, size):
        """An emoji (or a colour swatch "color:#rrggbb") drawn in the square (x, y, size)."""
        if token.startswith("color:"):
            r = size * 0.42
            c = size / 2
            return (f'<circle cx="{x + c:.2f}" cy="{y + c:.2f}" r="{r:.2f}" fill="{token[6:]}" '
                    f'stroke="#00000022" stroke-width="{size * 0.02:.2f}"/>')
        box, inner = self.inner(token)
        return f'<svg x="{x:.2f}" y="{y:.2f}" width="{size:.2f}" height="{size:.2f}" viewBox="{box}">{inner}</svg>'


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
        part = out + ".part"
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
