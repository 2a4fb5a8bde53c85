// The start document's seven top-level panels. Exactly one is visible at a time: every
// routing step hides all seven, then shows one.
import { useEffect, useState } from 'preact/hooks';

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

let current: PanelId = 'welcome-screen';
const watchers = new Set<(p: PanelId) => void>();

export function showPanel(panel: PanelId): void {
  current = panel;
  for (const w of watchers) w(panel);
}

export function currentPanel(): PanelId {
  return current;
}

export function useCurrentPanel(): PanelId {
  const [panel, setPanel] = useState(current);
  useEffect(() => {
    watchers.add(setPanel);
    return () => void watchers.delete(setPanel);
  }, []);
  return panel;
}
