// The colour roles of every theme keep words readable: each text role on the surfaces it is
// written on reaches WCAG AA (4.5:1), in the light themes as declared and in every dark variant
// after its recolouring of the Navy Dark roles. Read from the style sheet itself, so a changed
// value is checked as it ships.
import { describe, expect, it } from 'vitest';
import { parseColor, type Rgba } from './color';
import { variantColor } from './recolor';
import { THEMES } from './table';

// Read as the file ships (the test runner hands style sheets to modules as empty text). The
// module name is a variable so that the UI's type check needs no types of the test runner's.
const fs = 'node:fs';
const { readFileSync } = (await import(/* @vite-ignore */ fs)) as { readFileSync: (path: URL, encoding: 'utf8') => string };
const css = readFileSync(new URL('./themes.css', import.meta.url), 'utf8');

/** The custom properties of the first rule whose selector list contains `selector`. */
function rolesOf(selector: string): Record<string, string> {
  const rule = [...css.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/([^{}]+)\{([^{}]*)\}/g)].find((m) => m[1].split(',').some((s) => s.trim() === selector));
  if (!rule) throw new Error(`no rule for ${selector}`);
  return Object.fromEntries([...rule[2].matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

const luminance = ({ r, g, b }: Rgba) => {
  const lin = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};
const contrast = (a: Rgba, b: Rgba) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

// [text role, the backgrounds it is written on]
const PAIRS: [string, string[]][] = [
  ['--text', ['--surface', '--surface-2', '--bg', '--accent-soft', '--ok-soft', '--warn-soft', '--bad-soft']],
  ['--muted', ['--surface', '--surface-2', '--bg']],
  ['--accent-text', ['--surface', '--surface-2', '--bg']],
  ['--on-accent', ['--accent-fill', '--accent-fill-hover']],
  ['--on-bad', ['--bad-fill', '--bad-fill-hover']],
  ['--ok-text', ['--surface', '--ok-soft']],
  ['--warn-text', ['--surface', '--warn-soft']],
  ['--bad-text', ['--surface', '--bad-soft']],
  ['--sidebar-text', ['--sidebar', '--sidebar-hover', '--sidebar-field']],
  ['--sidebar-muted', ['--sidebar']],
  ['--sidebar-link', ['--sidebar']],
  ['--sidebar-active-text', ['--sidebar-active-bg']],
];

const base = rolesOf(':root[data-theme]');
const navy = rolesOf(':root.theme-dark');

function palette(id: string): Record<string, Rgba> {
  const theme = THEMES.find((t) => t.id === id)!;
  let roles: Record<string, string>;
  if (theme.kind !== 'dark') roles = id === 'clinic' ? base : { ...base, ...rolesOf(`:root[data-theme="${id}"]`) };
  else roles = navy;
  const out: Record<string, Rgba> = {};
  for (const [name, value] of Object.entries(roles)) {
    const c = parseColor(value);
    if (!c) continue;
    out[name] = theme.variant ? (variantColor(c, theme.variant) ?? c) : c;
  }
  // The variant's page and side bar come from the table row.
  if (theme.variant) {
    out['--bg'] = parseColor(theme.background)!;
    out['--sidebar'] = parseColor(theme.sidebar)!;
  }
  return out;
}

describe('every theme keeps its words readable (WCAG AA)', () => {
  it('has the roles to check', () => {
    expect(Object.keys(navy).length).toBeGreaterThan(30);
    expect(THEMES).toHaveLength(10);
  });
  for (const theme of THEMES) {
    it(theme.name, () => {
      const p = palette(theme.id);
      const low: string[] = [];
      for (const [text, backgrounds] of PAIRS) {
        for (const bg of backgrounds) {
          expect(p[text], `${text} in ${theme.id}`).toBeDefined();
          expect(p[bg], `${bg} in ${theme.id}`).toBeDefined();
          const ratio = contrast(p[text], p[bg]);
          if (ratio < 4.5) low.push(`${text} on ${bg}: ${ratio.toFixed(2)}`);
        }
      }
      expect(low).toEqual([]);
    });
  }
});
