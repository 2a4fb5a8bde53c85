// The router. The core decides where a start lands (welcome, set-up picker, sign-in or the main
// shell, after removing coverage grants long expired); the UI shows that panel. Signing in,
// signing out, the account picker and the parent sign-up all end here.
import { invoke } from '../bridge/invoke';
import { appAlert } from '../presentation/dialogs';
import { pinLocked } from '../security/pinLock';
import { startDeferred } from './deferred';
import { showPanel, type PanelId } from './panels';
import { showScreen } from './screens';
import { setShellState, type ShellState } from './shellState';

interface StartState {
  panel: PanelId;
  pinLocked: boolean;
  shell?: ShellState;
  /** The first start has just stored the built-in picture library. */
  seeded?: boolean;
}

export async function boot(): Promise<void> {
  try {
    const state = await invoke<StartState>('startState');
    if (state.seeded) {
      await appAlert('Speech Picture Library loaded successfully!', { tone: 'success' });
      // The page starts again on the stored library.
      return location.reload();
    }
    if (state.panel === 'main-app' && state.shell) {
      await startDeferred();
      setShellState(state.shell);
      showScreen(state.shell.onboarding ? 'onboarding' : 'home');
      // A page that opens while the PIN screen is up (a reload, a timed-out session) opens behind it.
      pinLocked.set(state.pinLocked);
    } else {
      pinLocked.set(false);
      setShellState(null);
    }
    showPanel(state.panel);
  } catch (e) {
    await startFailed(e);
  }
}

/** The welcome panel's "Get Started": the welcome panel is not shown again. */
export async function startAppSetup(): Promise<void> {
  try {
    await invoke('markWelcomeSeen');
  } catch (e) {
    return startFailed(e);
  }
  await boot();
}

async function startFailed(e: unknown): Promise<void> {
  console.error('[shell] start-up failed', e);
  const reason = e instanceof Error ? e.message : String(e);
  await appAlert(`Merrowind could not finish starting: ${reason}\n\nClose Merrowind and open it again.`, {
    title: 'Could not start',
    tone: 'warning',
  });
}
