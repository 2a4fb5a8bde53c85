// The sign-in panel. The core checks the password against every account with the e-mail: one
// match signs in, several open the account picker, none is counted towards the lock-out. While
// the client data on this device is locked the same form opens it, and no new account can be
// made here.
import { useEffect, useRef, useState } from 'preact/hooks';
import { setupPick } from '../records/setupFlow';
import { boot } from '../shell/boot';
import { showPanel } from '../shell/panels';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { chooseAccount } from './AccountPicker';
import { loginAs, signIn, vaultState } from './authApi';
import { signInEmail } from './signInEmail';
import { signOutAndRestart } from './signOut';
import { openTerms } from './TermsSheet';
import './security.css';

// "Signed in. Loading…" is seen before the application replaces the panel.
const OPEN_AFTER_MS = 250;

export function SignInPanel() {
  const [email, setEmail] = useState(signInEmail());
  const [password, setPassword] = useState('');
  const [locked, setLocked] = useState(false);
  const [fullLockNote, setFullLockNote] = useState('');
  const passwordField = useRef<HTMLInputElement>(null);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => {
    vaultState()
      .then((v) => {
        setLocked(v.locked);
        setFullLockNote(v.fullLockNote ?? '');
        // After a recovery the e-mail just used is filled in already.
        if (signInEmail()) return passwordField.current?.focus();
        if (!v.locked) return;
        if (v.lastEmail) setEmail(v.lastEmail);
        passwordField.current?.focus();
      })
      .catch((e: unknown) => console.error('[auth] the lock state could not be read', e));
  }, []);

  const opened = async () => {
    say('Signed in. Loading…', true);
    setPassword('');
    await new Promise((r) => setTimeout(r, OPEN_AFTER_MS));
    await boot();
  };

  const submit = () =>
    run(async () => {
      say('Checking…', true);
      const answer = await signIn(email, password);
      if (!answer.ok) return say(answer.message);
      if ('user' in answer) return opened();
      say('');
      const chosen = await chooseAccount(answer.choices, locked);
      // Unlocking opened the data before the choice: leaving without one locks it again.
      if (!chosen) return signOutAndRestart();
      const picked = await loginAs(email, password, chosen);
      // After unlocking, the refusal itself is the news (a locked-out account); otherwise the
      // picker's own short answer.
      if (!picked.ok) return say(locked ? picked.message || 'Sign-in failed.' : 'Login failed.');
      await opened();
    });

  return (
    <div class="start-panel">
      <form
        class="card start-card"
        id="login-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p class="start-brand">Merrowind</p>
        <h1>Welcome back</h1>
        <p class="start-lead">Sign in to your therapy workspace</p>
        {fullLockNote && (
          <p class="note locked-note full-lock-note" role="status">
            {fullLockNote}
          </p>
        )}
        {locked && !fullLockNote && <p class="note locked-note">🔒 Client data on this device is locked. It opens with your password.</p>}
        <label class="field">
          <span>Email</span>
          <input
            class="input"
            name="email"
            type="email"
            autocomplete="username"
            value={email}
            onInput={(e) => setEmail((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
        <label class="field">
          <span>Password</span>
          <input
            class="input"
            name="password"
            type="password"
            autocomplete="current-password"
            ref={passwordField}
            value={password}
            onInput={(e) => setPassword((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
        <StatusLine status={status} />
        <button type="submit" class="btn btn-primary setup-submit" disabled={busy} aria-busy={busy}>
          {busy ? (locked ? 'Opening…' : 'Checking…') : 'Sign In'}
        </button>
        <div class="forgot-box">
          <button type="button" class="link" id="forgot-password" onClick={() => showPanel('recover-screen')}>
            Forgot your password?
          </button>
          <p>3 ways back in: your recovery code, your security questions, or the Owner Recovery Key.</p>
        </div>
        <p class="start-foot">
          <button type="button" class="link" onClick={() => void openTerms(false)}>
            Terms of Use &amp; Privacy Policy
          </button>
        </p>
        {!locked && (
          <p class="start-foot sign-in-new">
            Need a new account?{' '}
            <button type="button" class="btn btn-small" onClick={() => showPanel('parent-signup-screen')}>
              Parent
            </button>{' '}
            <button type="button" class="btn btn-small" onClick={() => void setupPick('teacher')}>
              Teacher
            </button>
          </p>
        )}
      </form>
    </div>
  );
}
