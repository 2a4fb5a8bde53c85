// What the signed-in shell owes the account rules: the terms asked after sign-in, the forced
// change of a temporary password, and activity reported so the session does not time out under
// a person who is working. The core enforces the rules; this only shows their effect.
import { useEffect } from 'preact/hooks';
import { checkSession } from './AppLock';
import { sessionUser, touchSession } from './authApi';
import { changePasswordOpen, openChangePassword } from './ChangePasswordSheet';
import { signOutAndRestart } from './signOut';
import { openTerms, termsOpen } from './TermsSheet';

// The terms come a moment after the shell has drawn the person's buttons.
const TERMS_AFTER_MS = 300;
const DUTY_EVERY_MS = 1000;
// Input events come by the hundred; the session hears of them at most this often.
const TOUCH_EVERY_MS = 10_000;
const ACTIVITY = ['pointermove', 'pointerdown', 'keydown', 'touchstart'] as const;

async function askTerms(): Promise<void> {
  const { user } = await sessionUser();
  if (!user?.needsTerms || termsOpen()) return;
  const agreed = await openTerms(true);
  if (!agreed) await signOutAndRestart();
}

async function checkTemporaryPassword(): Promise<void> {
  if (termsOpen() || changePasswordOpen() || document.getElementById('lock-screen-overlay')) return;
  const { user } = await sessionUser();
  if (user?.mustChangePw) await openChangePassword(user.email, true);
}

export function AccountDuties() {
  useEffect(() => {
    const terms = setTimeout(() => void askTerms().catch((e: unknown) => console.error('[auth] terms check failed', e)), TERMS_AFTER_MS);
    const duty = setInterval(
      () => void checkTemporaryPassword().catch((e: unknown) => console.error('[auth] password check failed', e)),
      DUTY_EVERY_MS,
    );
    let lastTouch = 0;
    const active = () => {
      const now = Date.now();
      if (now - lastTouch < TOUCH_EVERY_MS) return;
      lastTouch = now;
      touchSession()
        .then((t) => {
          // The core's watcher decides: the PIN screen for an account with a PIN, else sign-out.
          if (!t.ok && t.expired) return checkSession();
        })
        .catch((e: unknown) => console.error('[auth] activity was not recorded', e));
    };
    for (const type of ACTIVITY) window.addEventListener(type, active, { passive: true });
    return () => {
      clearTimeout(terms);
      clearInterval(duty);
      for (const type of ACTIVITY) window.removeEventListener(type, active);
    };
  }, []);
  return null;
}
