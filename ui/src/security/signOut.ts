// Leaving the signed-in state: the core signs out and, with a key store, locks the client data
// again. Every return to "locked" starts the page afresh, so nothing of the shell stays in memory.
import { boot } from '../shell/boot';
import { logout } from './authApi';

export async function signOutAndRestart(): Promise<void> {
  try {
    if ((await logout()).reload) return location.reload();
  } catch (e) {
    console.error('[auth] sign-out was not confirmed by the core', e);
  }
  await boot();
}
