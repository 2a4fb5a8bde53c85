// The main shell's content area: one screen active at a time (element id "screen-" + name), and
// the side bar button that belongs to it marked active. Showing a screen also refreshes it: its
// content is drawn anew from the core.
import type { NavKey } from './shellState';
import { createStore } from './store';

export type ScreenName =
  | 'home'
  | 'child'
  | 'onboarding'
  | 'professional'
  | 'family'
  | 'organization'
  | 'privacy'
  | 'audit'
  | 'library'
  | 'names-review'
  | 'gallery';

export interface ScreenView {
  screen: ScreenName;
  nav: NavKey | null;
  /** Counts every showScreen, so a screen shown again is drawn again. */
  visit: number;
  /** A short line above the screen, e.g. the next step after saving the organization. */
  note: string | null;
}

// The gallery, for development, belongs to no side-bar button.
const NAV_OF_SCREEN: Record<ScreenName, NavKey | null> = {
  home: 'home',
  child: 'addClient',
  onboarding: 'addClient',
  professional: 'professionals',
  family: 'family',
  organization: 'organization',
  privacy: 'privacy',
  audit: 'audit',
  library: 'library',
  'names-review': 'library',
  gallery: null,
};

const NOTE_MS = 9000;

const view = createStore<ScreenView>({ screen: 'home', nav: 'home', visit: 0, note: null });
let noteTimer: ReturnType<typeof setTimeout> | undefined;

export function showScreen(screen: ScreenName, note: string | null = null): void {
  clearTimeout(noteTimer);
  if (note) noteTimer = setTimeout(() => view.set({ ...view.get(), note: null }), NOTE_MS);
  view.set({ ...view.get(), screen, visit: view.get().visit + 1, note });
  setActiveNav(NAV_OF_SCREEN[screen]);
}

export function setActiveNav(nav: NavKey | null): void {
  if (view.get().nav !== nav) view.set({ ...view.get(), nav });
}

export const useScreenView = view.use;
