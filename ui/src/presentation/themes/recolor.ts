// The two recolouring rules of the dark themes, stated in HLS. Pure: the unit tests run them as
// tables of cases.
//
// - Variant rules recolour the colours of the Navy Dark look's style rules for a variant
//   (Midnight, Deep Ocean, …). Only navy-ish colours change; reds, greens and ambers are signals
//   and stay.
// - Direct colours are those written on an element itself; each is taken as a text, background
//   or border colour and made fit for a dark page, then adjusted for the variant when one is on.
import { chroma, hlsToRgb, rgbToHls, type Hls, type Rgba } from './color';
import type { Variant } from './table';

const NAVY_HUE = 220;

/** Saturation below 0.1, or a hue from 195 to 248 degrees. */
export function isNavyish(c: Hls): boolean {
  return c.s < 0.1 || (c.h >= 195 && c.h <= 248);
}

// How dark surfaces deepen in a variant: the darker, the more `lf` counts.
const deepen = (l: number, v: Variant) => l * (v.lf + (1 - v.lf) * Math.min(1, l / 0.6));

/** The variant's form of a Navy Dark colour, or null when it stays. */
export function variantHls(c: Hls, v: Variant): Hls | null {
  if (!isNavyish(c)) return null;
  if (c.s >= 0.5 && c.l >= 0.34) return { h: v.ah, s: Math.min(1, c.s * v.as), l: Math.min(1, c.l * v.al), a: c.a };
  if (c.l < 0.5) return { h: v.h, s: Math.min(1, c.s * v.sf), l: deepen(c.l, v), a: c.a };
  return { h: v.h, s: Math.min(c.s, 0.35) * Math.min(1, v.sf), l: c.l, a: c.a };
}

export function variantColor(c: Rgba, v: Variant): Rgba | null {
  const mapped = variantHls(rgbToHls(c), v);
  return mapped ? hlsToRgb(mapped) : null;
}

export type Role = 'text' | 'background' | 'border';

/**
 * A colour written on an element, made fit for a dark page; null when it stays. With a variant
 * on, what took the navy hue takes the variant's, and backgrounds and borders deepen like the
 * variant's surfaces.
 */
export function directHls(c: Rgba, role: Role, v?: Variant): Hls | null {
  const { h: H, l: L, s: S } = rgbToHls(c);
  // A faint dark shade (a shadow, a dimmed backdrop) already suits a dark page.
  if (c.a < 1 && L < 0.25) return null;
  const neutral = chroma(c) < 0.06;

  let out: { h: number; l: number; s: number } | null = null;
  if (role === 'background') {
    if (neutral && L >= 0.6) out = { l: 0.155 + (1 - L) * 0.9, h: NAVY_HUE, s: 0.32 };
    else if (!neutral && L >= 0.85) out = { l: 0.17 + (1 - L) * 0.5, h: H, s: Math.min(S, 0.45) };
  } else if (role === 'border') {
    if (neutral && L >= 0.6) out = { l: 0.2 + (1 - L) * 0.8, h: NAVY_HUE, s: 0.25 };
    else if (!neutral && L >= 0.75) out = { l: 0.32, h: H, s: Math.min(S, 0.45) };
  } else {
    if (neutral && L <= 0.6) out = { l: 0.93 - L * 0.6, h: NAVY_HUE, s: 0.15 };
    else if (!neutral && L <= 0.45) out = { l: 0.82 - L * 0.45, h: H, s: Math.min(S, 0.8) };
  }
  if (!out) return null;

  if (v) {
    // Only the neutral rules give the navy hue; a tinted colour keeps its own.
    if (neutral) {
      out.h = v.h;
      out.s = Math.min(1, out.s * v.sf);
    }
    if (role !== 'text') out.l = deepen(out.l, v);
  }
  return { ...out, a: c.a };
}

export function directColor(c: Rgba, role: Role, v?: Variant): Rgba | null {
  const mapped = directHls(c, role, v);
  return mapped ? hlsToRgb(mapped) : null;
}
