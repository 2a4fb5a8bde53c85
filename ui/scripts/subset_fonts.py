#!/usr/bin/python3
"""Cuts the UI's one font to the characters the program shows, before every UI build.

The font is Noto Sans (variable weight, OFL) from npm, which draws Latin text, accented names and
every IPA symbol the screens show; a few signs of the program's own texts that it lacks (ⓘ,
arrows, ✓ ✕) come from Noto Sans Symbols and Symbols 2 as a second family. The fullwidth plus
of "＋ Add professional" is in none of them: it is drawn with the font's own plus sign.

Which characters: everything a person may type in a name or note in a Latin script (Basic
Latin, Latin-1, Latin Extended-A, combining accents, general punctuation), the IPA blocks, and
every other character written in the UI's sources. Emoji are left to the system's colour emoji
font: characters that default to emoji presentation, or that the sources write with the emoji
selector U+FE0F, are never taken into the symbols family (else they would turn monochrome).

Writes <out>/*.woff2 and <out>/fonts.css (@font-face rules with exact unicode-ranges) and
prints what no shipped font covers.
"""
import os
import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

UI = pathlib.Path(__file__).resolve().parent.parent
OUT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else UI / '.generated' / 'fonts'
MODULES = UI / 'node_modules' / '@fontsource'
VARIABLE = UI / 'node_modules' / '@fontsource-variable' / 'noto-sans' / 'files'

TEXT_FAMILY = 'Merrowind Sans'
SYMBOL_FAMILY = 'Merrowind Symbols'

# (file name, source): the text pieces first; a character goes to the first piece that has it.
TEXT_PIECES = [
    ('sans-latin', VARIABLE / 'noto-sans-latin-wght-normal.woff2'),
    ('sans-latin-ext', VARIABLE / 'noto-sans-latin-ext-wght-normal.woff2'),
    ('sans-greek', VARIABLE / 'noto-sans-greek-wght-normal.woff2'),
]
SYMBOL_PIECES = [
    ('symbols', MODULES / 'noto-sans-symbols' / 'files' / 'noto-sans-symbols-symbols-400-normal.woff2'),
    ('symbols-2', MODULES / 'noto-sans-symbols-2' / 'files' / 'noto-sans-symbols-2-symbols-400-normal.woff2'),
]

TYPED = [(0x20, 0x7E), (0xA0, 0x17F), (0x250, 0x2FF), (0x300, 0x36F), (0x2010, 0x205E), (0x20AC, 0x20AC),
         (0x2122, 0x2122), (0x3B8, 0x3B8), (0x3B2, 0x3B2), (0x3C7, 0x3C7)]

# Characters of the Basic Multilingual Plane that show as emoji by default (Unicode's
# Emoji_Presentation property there; it has not grown since Unicode 9).
EMOJI_BY_DEFAULT = [
    (0x231A, 0x231B), (0x23E9, 0x23EC), (0x23F0, 0x23F0), (0x23F3, 0x23F3), (0x25FD, 0x25FE), (0x2614, 0x2615),
    (0x2648, 0x2653), (0x267F, 0x267F), (0x2693, 0x2693), (0x26A1, 0x26A1), (0x26AA, 0x26AB), (0x26BD, 0x26BE),
    (0x26C4, 0x26C5), (0x26CE, 0x26CE), (0x26D4, 0x26D4), (0x26EA, 0x26EA), (0x26F2, 0x26F3), (0x26F5, 0x26F5),
    (0x26FA, 0x26FA), (0x26FD, 0x26FD), (0x2705, 0x2705), (0x270A, 0x270B), (0x2728, 0x2728), (0x274C, 0x274C),
    (0x274E, 0x274E), (0x2753, 0x2755), (0x2757, 0x2757), (0x2795, 0x2797), (0x27B0, 0x27B0), (0x27BF, 0x27BF),
    (0x2B1B, 0x2B1C), (0x2B50, 0x2B50), (0x2B55, 0x2B55),
]
FULLWIDTH_PLUS, PLUS = 0xFF0B, 0x2B


def in_ranges(cp, ranges):
    return any(lo <= cp <= hi for lo, hi in ranges)


def written_in_sources():
    """The characters of the UI's sources beyond ASCII, and those written as emoji there."""
    seen, as_emoji = set(), set()
    for path in (UI / 'src').rglob('*'):
        if path.suffix not in ('.ts', '.tsx', '.css', '.html') or not path.is_file():
            continue
        text = path.read_text(encoding='utf-8')
        seen.update(ord(c) for c in text if ord(c) > 0x7E)
        as_emoji.update(ord(m.group(1)) for m in re.finditer('(.)\ufe0f', text))
    return seen, as_emoji


def unicode_range(cps):
    spans, start, prev = [], None, None
    for cp in sorted(cps):
        if start is None:
            start = prev = cp
        elif cp == prev + 1:
            prev = cp
        else:
            spans.append((start, prev))
            start = prev = cp
    if start is not None:
        spans.append((start, prev))
    return ', '.join(f'U+{a:X}' if a == b else f'U+{a:X}-{b:X}' for a, b in spans)


def cut(source, cps, target, alias=None):
    font = TTFont(source)
    options = subset.Options()
    options.flavor = 'woff2'
    options.layout_features = ['*']
    options.name_IDs = ['*']
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=sorted(cps))
    sub.subset(font)
    if alias:
        for table in font['cmap'].tables:
            if table.isUnicode() and alias[1] in table.cmap:
                table.cmap[alias[0]] = table.cmap[alias[1]]
    font.flavor = 'woff2'
    # Written aside and moved in place: two builds of the tree may run at once.
    partial = target.with_suffix(f'.{os.getpid()}.part')
    font.save(partial)
    os.replace(partial, target)
    return set(font.getBestCmap())


def main():
    seen, as_emoji = written_in_sources()
    typed = {cp for lo, hi in TYPED for cp in range(lo, hi + 1)}
    wanted_text = typed | {cp for cp in seen if cp < 0x1F000}
    wanted_symbols = {cp for cp in seen if cp < 0x1F000 and cp not in as_emoji and not in_ranges(cp, EMOJI_BY_DEFAULT)}
    OUT.mkdir(parents=True, exist_ok=True)

    faces, covered = [], set()
    for family, pieces, wanted, weight in ((TEXT_FAMILY, TEXT_PIECES, wanted_text, '100 900'),
                                           (SYMBOL_FAMILY, SYMBOL_PIECES, wanted_symbols, '400')):
        for name, source in pieces:
            has = set(TTFont(source).getBestCmap())
            take = (wanted & has) - covered
            alias = (FULLWIDTH_PLUS, PLUS) if name == 'sans-latin' else None
            if not take:
                continue
            kept = cut(source, take, OUT / f'{name}.woff2', alias) & (take | ({FULLWIDTH_PLUS} if alias else set()))
            covered |= kept
            faces.append(f"@font-face {{\n  font-family: '{family}';\n  font-style: normal;\n  font-display: block;\n"
                         f"  font-weight: {weight};\n  src: url('./{name}.woff2') format('woff2');\n"
                         f"  unicode-range: {unicode_range(kept)};\n}}\n")

    partial = OUT / f'fonts.css.{os.getpid()}.part'
    partial.write_text('/* Made by ui/scripts/subset_fonts.py at build time; not edited by hand. */\n' + '\n'.join(faces),
                       encoding='utf-8')
    os.replace(partial, OUT / 'fonts.css')
    missing = sorted(cp for cp in seen if cp < 0x1F000 and cp not in covered and cp != 0xFE0F and cp != 0x200D
                     and cp not in as_emoji and not in_ranges(cp, EMOJI_BY_DEFAULT))
    if missing:
        print('subset_fonts: left to the system fonts:', ' '.join(f'{chr(c)} U+{c:04X}' for c in missing))


if __name__ == '__main__':
    main()
