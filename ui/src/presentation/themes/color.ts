// Colours as CSS writes them, and the HLS model the recolouring rules are stated in. Pure:
// no document needed, so the rules run as plain unit tests.

/** Red, green and blue from 0 to 255; opacity from 0 to 1. */
export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

/** Hue in degrees [0, 360); lightness and saturation from 0 to 1; opacity from 0 to 1. */
export interface Hls {
  h: number;
  l: number;
  s: number;
  a: number;
}

// The named colours screens write directly; any other name is left as it is.
const NAMED: Record<string, string> = {
  white: '#ffffff',
  black: '#000000',
  whitesmoke: '#f5f5f5',
  gainsboro: '#dcdcdc',
  lightgray: '#d3d3d3',
  lightgrey: '#d3d3d3',
  silver: '#c0c0c0',
  gray: '#808080',
  grey: '#808080',
  darkgray: '#a9a9a9',
  dimgray: '#696969',
  aliceblue: '#f0f8ff',
  ghostwhite: '#f8f8ff',
  snow: '#fffafa',
  ivory: '#fffff0',
  floralwhite: '#fffaf0',
};

const clamp = (v: number, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));

function parseHex(hex: string): Rgba | null {
  if (!/^[0-9a-f]+$/i.test(hex)) return null;
  const pair = (i: number) => parseInt(hex.slice(i, i + 2), 16);
  const single = (i: number) => parseInt(hex[i] + hex[i], 16);
  switch (hex.length) {
    case 3:
      return { r: single(0), g: single(1), b: single(2), a: 1 };
    case 4:
      return { r: single(0), g: single(1), b: single(2), a: single(3) / 255 };
    case 6:
      return { r: pair(0), g: pair(2), b: pair(4), a: 1 };
    case 8:
      return { r: pair(0), g: pair(2), b: pair(4), a: pair(6) / 255 };
    default:
      return null;
  }
}

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?%?$/i;

function channel(text: string): number | null {
  if (!NUMBER.test(text)) return null;
  const v = parseFloat(text);
  return clamp(text.endsWith('%') ? v * 2.55 : v, 0, 255);
}

function opacity(text: string): number | null {
  if (!NUMBER.test(text)) return null;
  const v = parseFloat(text);
  return clamp(text.endsWith('%') ? v / 100 : v);
}

// rgb(…) and rgba(…): commas or spaces, numbers or percentages, opacity after a comma or "/".
function parseRgbFunction(inner: string): Rgba | null {
  let parts: string[];
  let alpha: string | undefined;
  if (inner.includes(',')) {
    parts = inner.split(',').map((p) => p.trim());
    if (parts.length === 4) alpha = parts.pop();
  } else {
    const [colour, after, ...more] = inner.split('/');
    if (more.length) return null;
    parts = colour.trim().split(/\s+/);
    alpha = after?.trim();
  }
  if (parts.length !== 3) return null;
  const [r, g, b] = parts.map(channel);
  const a = alpha === undefined ? 1 : opacity(alpha);
  if (r === null || g === null || b === null || a === null) return null;
  return { r, g, b, a };
}

/** A colour in one of the forms screens write, or null (a variable, another name, anything else). */
export function parseColor(text: string): Rgba | null {
  const t = text.trim().toLowerCase();
  if (t.startsWith('#')) return parseHex(t.slice(1));
  const fn = /^rgba?\((.*)\)$/.exec(t);
  if (fn) return parseRgbFunction(fn[1]);
  const named = NAMED[t];
  return named ? parseHex(named.slice(1)) : null;
}

export function rgbToHls({ r, g, b, a }: Rgba): Hls {
  const [rr, gg, bb] = [r / 255, g / 255, b / 255];
  const max = Math.max(rr, gg, bb);
  const min = Math.min(rr, gg, bb);
  const l = (max + min) / 2;
  if (max === min) return { h: 0, l, s: 0, a };
  const d = max - min;
  const s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
  let h: number;
  if (max === rr) h = (gg - bb) / d + (gg < bb ? 6 : 0);
  else if (max === gg) h = (bb - rr) / d + 2;
  else h = (rr - gg) / d + 4;
  return { h: (h * 60) % 360, l, s, a };
}

export function hlsToRgb({ h, l, s, a }: Hls): Rgba {
  if (s === 0) return { r: l * 255, g: l * 255, b: l * 255, a };
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const hue = (((h % 360) + 360) % 360) / 360;
  const part = (t: number) => {
    const x = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (x < 1 / 6) return p + (q - p) * 6 * x;
    if (x < 1 / 2) return q;
    if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
    return p;
  };
  return { r: part(hue + 1 / 3) * 255, g: part(hue) * 255, b: part(hue - 1 / 3) * 255, a };
}

/** The largest minus the smallest channel, from 0 to 1. */
export function chroma({ r, g, b }: Rgba): number {
  return (Math.max(r, g, b) - Math.min(r, g, b)) / 255;
}

/** As the browser writes a colour back: rgb(r, g, b), or rgba(…) below full opacity. */
export function formatColor({ r, g, b, a }: Rgba): string {
  const [rr, gg, bb] = [r, g, b].map((v) => Math.round(clamp(v, 0, 255)));
  if (a >= 1) return `rgb(${rr}, ${gg}, ${bb})`;
  return `rgba(${rr}, ${gg}, ${bb}, ${Math.round(clamp(a) * 1000) / 1000})`;
}

// Colour tokens in a property value; url(…) and quoted texts are passed over, so a picture
// named white.png stays.
const TOKENS = /url\([^)]*\)|"[^"]*"|'[^']*'|#[0-9a-z]+|rgba?\([^)]*\)|[a-z][a-z-]*/gi;

/**
 * The value with each colour in it replaced by `map`'s answer (null: that colour stays).
 * A value that refers to a shared colour variable is left alone.
 */
export function replaceColors(value: string, map: (c: Rgba) => Rgba | null): string {
  if (/var\(/i.test(value)) return value;
  return value.replace(TOKENS, (token) => {
    if (/^(url\(|["'])/i.test(token)) return token;
    const c = parseColor(token);
    if (!c) return token;
    const mapped = map(c);
    return mapped ? formatColor(mapped) : token;
  });
}
