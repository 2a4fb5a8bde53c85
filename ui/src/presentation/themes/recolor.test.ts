import { describe, expect, it } from 'vitest';
import { parseColor, rgbToHls, type Hls } from './color';
import { directColor, directHls, isNavyish, variantColor, variantHls, type Role } from './recolor';
import { themeById, type Variant } from './table';

const midnight = themeById('midnight')!.variant!;
const ocean = themeById('ocean')!.variant!;
const charcoal = themeById('charcoal')!.variant!;
const hls = (hex: string) => rgbToHls(parseColor(hex)!);
const deepen = (l: number, v: Variant) => l * (v.lf + (1 - v.lf) * Math.min(1, l / 0.6));

function expectHls(actual: Hls | null, expected: Partial<Hls>) {
  expect(actual).not.toBeNull();
  for (const [k, v] of Object.entries(expected)) expect(actual![k as keyof Hls], k).toBeCloseTo(v, 4);
}

describe('the variant rules recolour only navy-ish colours', () => {
  it.each([
    ['#0c1424', true], // navy page
    ['#3b82f6', true], // navy accent
    ['#808080', true], // grey: no saturation to speak of
    ['#ef4444', false], // red
    ['#22c55e', false], // green
    ['#f59e0b', false], // amber
    ['#8b5cf6', false], // violet, outside 195–248°
  ])('%s navy-ish: %s', (hex, navyish) => {
    expect(isNavyish(hls(hex))).toBe(navyish);
    if (!navyish) expect(variantColor(parseColor(hex)!, midnight)).toBeNull();
  });

  it('an accent blue takes the accent hue, its saturation and lightness scaled', () => {
    const c = hls('#3b82f6');
    expectHls(variantHls(c, midnight), { h: 204, s: c.s * 1, l: c.l * 0.86 });
    expectHls(variantHls(c, ocean), { h: 174, s: c.s * 0.8, l: c.l * 0.74 });
  });

  it('a dark surface takes the variant hue and deepens', () => {
    const c = hls('#0c1424');
    expectHls(variantHls(c, midnight), { h: 224, s: Math.min(1, c.s * 1.15), l: deepen(c.l, midnight) });
    expectHls(variantHls(c, charcoal), { h: 222, s: c.s * 0.18, l: deepen(c.l, charcoal) });
  });

  it('a light text keeps its lightness, with at most a little of the variant hue', () => {
    const c = hls('#e3e9f3');
    expectHls(variantHls(c, midnight), { h: 224, s: Math.min(c.s, 0.35), l: c.l });
    expectHls(variantHls(c, charcoal), { h: 222, s: Math.min(c.s, 0.35) * 0.18, l: c.l });
  });

  it('a pale but saturated blue counts as accent, not text', () => {
    const c = hls('#93c5fd');
    expect(c.s).toBeGreaterThanOrEqual(0.5);
    expectHls(variantHls(c, midnight), { h: 204, l: c.l * 0.86 });
  });

  it('keeps opacity', () => {
    expect(variantColor({ r: 59, g: 130, b: 246, a: 0.4 }, midnight)!.a).toBe(0.4);
  });
});

describe('direct colours in a dark theme', () => {
  const cases: [string, string, Role, Partial<Hls> | null][] = [
    // The table's own example: a pure white background.
    ['pure white background', 'white', 'background', { l: 0.155, h: 220, s: 0.32 }],
    ['near-white neutral background', '#f4f5f7', 'background', { l: 0.155 + (1 - hls('#f4f5f7').l) * 0.9, h: 220, s: 0.32 }],
    ['grey background at lightness 0.6', '#999999', 'background', { l: 0.155 + (1 - 0.6) * 0.9, h: 220, s: 0.32 }],
    ['darker grey background stays', '#888888', 'background', null],
    ['pastel green background', '#e6f6ec', 'background', { l: 0.17 + (1 - hls('#e6f6ec').l) * 0.5, h: hls('#e6f6ec').h, s: Math.min(hls('#e6f6ec').s, 0.45) }],
    ['saturated accent background stays', '#2a7de1', 'background', null],
    ['light neutral border', '#dddddd', 'border', { l: 0.2 + (1 - hls('#dddddd').l) * 0.8, h: 220, s: 0.25 }],
    ['light tinted border', '#d0e4ff', 'border', { l: 0.32, h: hls('#d0e4ff').h, s: 0.45 }],
    ['strong border stays', '#2a7de1', 'border', null],
    ['black text', '#000', 'text', { l: 0.93, h: 220, s: 0.15 }],
    ['dark grey text', '#333333', 'text', { l: 0.93 - 0.2 * 0.6, h: 220, s: 0.15 }],
    ['grey text at lightness 0.6', '#999999', 'text', { l: 0.93 - 0.6 * 0.6, h: 220, s: 0.15 }],
    ['light grey text stays', '#aaaaaa', 'text', null],
    ['dark red text turns light and stays red', '#991b1b', 'text', { l: 0.82 - hls('#991b1b').l * 0.45, h: hls('#991b1b').h, s: Math.min(hls('#991b1b').s, 0.8) }],
    ['red warning text stays', '#c73434', 'text', null],
    ['bright red warning text stays', '#d03b3b', 'text', null],
    ['faint dark background stays', 'rgba(0, 0, 0, 0.5)', 'background', null],
    ['faint dark text stays', 'rgba(20, 30, 45, 0.45)', 'text', null],
    ['faint white background is mapped, opacity kept', 'rgba(255, 255, 255, 0.5)', 'background', { l: 0.155, h: 220, s: 0.32, a: 0.5 }],
  ];
  it.each(cases)('%s', (_what, css, role, expected) => {
    const mapped = directHls(parseColor(css)!, role);
    if (expected === null) return expect(mapped).toBeNull();
    expectHls(mapped, expected);
  });

  it('a pure white background takes the variant hue, its saturation and deepens', () => {
    expectHls(directHls(parseColor('#ffffff')!, 'background', midnight), { h: 224, s: 0.32 * 1.15, l: deepen(0.155, midnight) });
    expectHls(directHls(parseColor('#ffffff')!, 'background', charcoal), { h: 222, s: 0.32 * 0.18, l: deepen(0.155, charcoal) });
  });

  it('a tinted background keeps its own hue in a variant', () => {
    const c = hls('#e6f6ec');
    expectHls(directHls(parseColor('#e6f6ec')!, 'background', ocean), { h: c.h, l: deepen(0.17 + (1 - c.l) * 0.5, ocean) });
  });

  it('text does not deepen in a variant', () => {
    expectHls(directHls(parseColor('black')!, 'text', midnight), { h: 224, s: 0.15 * 1.15, l: 0.93 });
  });

  it('a red warning text stays red in every variant', () => {
    for (const v of [undefined, midnight, ocean, charcoal]) expect(directColor(parseColor('#c73434')!, 'text', v)).toBeNull();
  });
});
