// Putting a theme on the page. The start document arrives with the device's theme already on
// <html data-theme> (the host writes it), so the style rules key on it from the first paint;
// this module adds what only a script can: the dark marker, the variant rules, the direct-colour
// recolouring and the phone's top-bar colour.
import { disableDirectColors, enableDirectColors } from './directColors';
import { themeOrDefault, type Theme, type ThemeId } from './table';
import { setVariantRules } from './variantRules';

let shown: ThemeId | null = null;
const watchers = new Set<(id: ThemeId) => void>();

function setTopBarColour(colour: string): void {
  let meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (!meta) {
    meta = document.createElement('meta');
    meta.name = 'theme-color';
    document.head.appendChild(meta);
  }
  meta.content = colour;
}

/** Shows `id` (any unknown id as the standard look) without storing it. */
export function applyTheme(id: unknown): Theme {
  const theme = themeOrDefault(id);
  const root = document.documentElement;
  const dark = theme.kind === 'dark';
  root.dataset.theme = theme.id;
  root.classList.toggle('theme-dark', dark);
  setTopBarColour(dark ? theme.sidebar : '#ffffff');
  if (dark) {
    setVariantRules(theme.variant ? theme : null);
    enableDirectColors(theme.variant);
  } else {
    setVariantRules(null);
    disableDirectColors();
  }
  const changed = shown !== theme.id;
  shown = theme.id;
  if (changed) {
    // Rounder corners and other borders change some measurements.
    window.dispatchEvent(new Event('resize'));
    for (const w of watchers) w(theme.id);
  }
  return theme;
}

/** The theme on the page now (during the theme dialog's preview, the one being tried). */
export function shownTheme(): ThemeId | null {
  return shown;
}

export function watchShownTheme(fn: (id: ThemeId) => void): () => void {
  watchers.add(fn);
  return () => void watchers.delete(fn);
}
