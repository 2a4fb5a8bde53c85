// Choosing who sets up the installation. A professional kind is confirmed first (its account
// opens every therapy step freely); a parent goes to the sign-up. Picking a kind again starts
// the set-up form afresh.
import { appConfirm } from '../presentation/dialogs';
import { showPanel } from '../shell/panels';
import { createStore } from '../shell/store';
import type { SetupKind } from './setupApi';

export interface SetupChoice {
  kind: SetupKind;
  /** A new value for every pick, so the form starts again at step 1. */
  round: number;
}

const PROFESSIONAL_WARNING =
  '<p><strong>Are you a practicing clinician, educator, or clinic owner?</strong></p>' +
  '<p>A professional account bypasses the automated clinical safeguards and progression limits: every therapy ' +
  'step can be opened at any time, in any order.</p>' +
  '<p>For practice at home with your own child, please choose the <strong>Parent</strong> account instead.</p>' +
  '<p>Proceed as a professional?</p>';

const choice = createStore<SetupChoice>({ kind: 'solo', round: 0 });

export async function setupPick(kind: SetupKind | 'parent'): Promise<void> {
  if (kind === 'parent') return showPanel('parent-signup-screen');
  const proceed = await appConfirm(PROFESSIONAL_WARNING, {
    title: 'Professional Account Warning',
    tone: 'warning',
    confirmText: 'Yes, I am a professional',
  });
  if (!proceed) return;
  choice.set({ kind, round: choice.get().round + 1 });
  showPanel('setup-screen');
}

export const useSetupChoice = choice.use;
