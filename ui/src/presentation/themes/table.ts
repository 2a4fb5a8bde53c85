// The ten colour themes a device can choose. `clinic` is the base look; the light themes have
// looks of their own; every dark theme wears the Navy Dark look, recoloured by its variant
// parameters when it has them.

export type ThemeId = 'clinic' | 'navy' | 'teal' | 'graphite' | 'stone' | 'midnight' | 'ocean' | 'plum' | 'forest' | 'charcoal';

/** `light-dark-sidebar`: a light page with a dark side bar. */
export type ThemeKind = 'light' | 'dark' | 'light-dark-sidebar';

/** How a dark theme recolours the Navy Dark look. */
export interface Variant {
  /** The hue (degrees) that navy-blue surfaces take. */
  h: number;
  /** Saturation factor. */
  sf: number;
  /** Lightness factor for dark surfaces. */
  lf: number;
  /** The hue of the accent. */
  ah: number;
  /** Lightness factor of the accent. */
  al: number;
  /** Saturation factor of the accent. */
  as: number;
}

export interface Theme {
  id: ThemeId;
  name: string;
  note: string;
  sidebar: string;
  line: string;
  background: string;
  accent: string;
  kind: ThemeKind;
  variant?: Variant;
}

const variant = (v: Omit<Variant, 'al' | 'as'> & Partial<Pick<Variant, 'al' | 'as'>>): Variant => ({ al: 1, as: 1, ...v });

export const THEMES: readonly Theme[] = [
  { id: 'clinic', name: 'Standard', note: 'Clean and bright, the original look', sidebar: '#ffffff', line: '#c7cdd6', background: '#f4f5f7', accent: '#0b6fd6', kind: 'light' },
  { id: 'navy', name: 'Navy Dark', note: 'Dark everywhere, easy on the eyes', sidebar: '#08101e', line: '#3a4d6b', background: '#0c1424', accent: '#3b82f6', kind: 'dark' },
  { id: 'teal', name: 'Clinical Teal', note: 'Calm healthcare teal', sidebar: '#f7fbfa', line: '#c3d5d1', background: '#eef4f3', accent: '#0f766e', kind: 'light' },
  { id: 'graphite', name: 'Graphite', note: 'Charcoal menu, indigo accents', sidebar: '#181b21', line: '#4a505c', background: '#f1f2f4', accent: '#4f46e5', kind: 'light-dark-sidebar' },
  { id: 'stone', name: 'Sand & Slate', note: 'Warm neutral, quiet and formal', sidebar: '#faf8f4', line: '#d9d0c3', background: '#f4f1ec', accent: '#3d5c7c', kind: 'light' },
  { id: 'midnight', name: 'Midnight', note: 'Deeper than Navy, sky-blue accents', sidebar: '#060b16', line: '#2c3a55', background: '#0a1020', accent: '#38bdf8', kind: 'dark', variant: variant({ h: 224, sf: 1.15, lf: 0.62, ah: 204, al: 0.86 }) },
  { id: 'ocean', name: 'Deep Ocean', note: 'Dark petrol blue with teal', sidebar: '#04141a', line: '#21424c', background: '#071b22', accent: '#2dd4bf', kind: 'dark', variant: variant({ h: 193, sf: 1.05, lf: 0.7, ah: 174, al: 0.74, as: 0.8 }) },
  { id: 'plum', name: 'Plum Night', note: 'Dark violet, soft and calm', sidebar: '#110a1d', line: '#3b2d55', background: '#160f25', accent: '#a78bfa', kind: 'dark', variant: variant({ h: 266, sf: 0.95, lf: 0.72, ah: 258, al: 0.95 }) },
  { id: 'forest', name: 'Forest Night', note: 'Dark green, easy on the eyes', sidebar: '#06130f', line: '#24443a', background: '#0a1a15', accent: '#34d399', kind: 'dark', variant: variant({ h: 160, sf: 0.85, lf: 0.7, ah: 156, al: 0.72, as: 0.75 }) },
  { id: 'charcoal', name: 'Charcoal', note: 'Neutral black-grey, blue accents', sidebar: '#0b0c0f', line: '#363a43', background: '#111317', accent: '#60a5fa', kind: 'dark', variant: variant({ h: 222, sf: 0.18, lf: 0.68, ah: 213 }) },
];

export const DEFAULT_THEME: ThemeId = 'clinic';

export function themeById(id: unknown): Theme | undefined {
  return THEMES.find((t) => t.id === id);
}

/** A known id as itself; anything else as the standard look. */
export function themeOrDefault(id: unknown): Theme {
  return themeById(id) ?? themeById(DEFAULT_THEME)!;
}
