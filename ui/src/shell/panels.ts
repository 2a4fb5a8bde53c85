// The start document's seven top-level panels. Exactly one is visible at a time: every
// routing step hides all seven, then shows one.
import { createStore } from './store';

export const PANELS = [
  'welcome-screen',
  'setup-picker',
  'setup-screen',
  'parent-signup-screen',
  'login-screen',
  'recover-screen',
  'main-app',
] as const;

export type PanelId = (typeof PANELS)[number];

// Nothing shows until the router has decided.
const visible = createStore<PanelId | null>(null);

export function showPanel(panel: PanelId): void {
  visible.set(panel);
}

export const currentPanel = visible.get;
export const useCurrentPanel = visible.use;
