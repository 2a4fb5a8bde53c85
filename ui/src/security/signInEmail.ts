// The e-mail the sign-in panel opens with after a recovery, so the person only types the new
// password.
import { showPanel } from '../shell/panels';
import { createStore } from '../shell/store';

const email = createStore('');

export const signInEmail = email.get;

export function showSignIn(address: string): void {
  email.set(address);
  showPanel('login-screen');
}
