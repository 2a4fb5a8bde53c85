// What the main shell shows for the signed-in person, exactly as the core answers it: which nav
// buttons, the workspace selector, the banners and the clinic set-up checklist. The shell keeps
// the last answer only to draw it, and asks again after every change that can alter it.
import { invoke } from '../bridge/invoke';
import { createStore } from './store';

export type NavKey = 'home' | 'addClient' | 'library' | 'professionals' | 'family' | 'coverage' | 'organization' | 'privacy' | 'audit';
export type ChecklistStepKey = 'organization' | 'professionals' | 'clients';

export interface NavLock {
  hover: string;
  button: string;
  target: 'organization' | 'professional';
}

export interface ShellState {
  user: { name: string; role: string; roleLabel: string; hasPin?: boolean };
  workspaces: { id: string; name: string }[];
  activeWorkspaceId: string | null;
  nav: {
    home: boolean;
    addClient: { label: string } | null;
    library: boolean;
    professionals: boolean;
    family: boolean;
    coverage: boolean;
    organization: boolean;
    privacy: boolean;
    audit: boolean;
  };
  newWorkspace: boolean;
  backup: boolean;
  showInactive: boolean;
  deleteWorkspace: boolean;
  singleAdminBanner: boolean;
  onboarding: boolean;
  checklist: null | {
    steps: { key: ChecklistStepKey; done: boolean; enabled: boolean; next: boolean }[];
    locks: Partial<Record<NavKey, NavLock>>;
  };
}

const shown = createStore<ShellState | null>(null);

export const setShellState = shown.set;
export const useShellState = shown.use;

/** Asks the core again (after a workspace change, a save, a new account …). */
export async function refreshShell(): Promise<ShellState> {
  const state = await invoke<ShellState>('shellState');
  shown.set(state);
  return state;
}
