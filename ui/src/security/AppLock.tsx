// The app lock over the signed-in shell: "🔒 Lock Screen", 30 minutes without input, or a
// timed-out session of an account with a PIN cover the screen; the 5-digit PIN opens it again.
// Everything under it stays as it was (a half-filled form, a running session), because the
// screen only covers the shell. The core keeps the lock, counts the PINs and ends the session;
// this shows their effect.
import { render } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { vortaStopAllAudio } from '../library/audio';
import { appAlert, renderMessage } from '../presentation/dialogs';
import { boot } from '../shell/boot';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { lockApp, saveNewPin, unlockApp, verifyPasswordForPinReset, watchSession, type LockReply } from './appLockApi';
import { pinLocked } from './pinLock';
import { signOutAndRestart } from './signOut';
import './appLock.css';

const INACTIVITY_MS = 30 * 60 * 1000;
const WATCH_EVERY_MS = 30 * 1000;
const ACTIVITY = ['pointermove', 'pointerdown', 'keydown', 'touchstart', 'click'] as const;

/** Covers the screen; resolves once the core holds the lock. */
export async function lockNow(): Promise<void> {
  const answer = await lockApp();
  if (!answer.ok) return appAlert(answer.message ?? '');
  pinLocked.set(true);
}

async function leave(reply: { reload?: boolean }): Promise<void> {
  pinLocked.set(false);
  if (reply.reload) return location.reload();
  await boot();
}

/** What the core's session watcher decided, shown. */
export async function checkSession(): Promise<void> {
  const w = await watchSession();
  if (w.state === 'locked') return pinLocked.set(true);
  if (w.state === 'full-lock') return leave(w);
  if (w.state === 'signed-out') {
    if (w.message) await appAlert(w.message, { title: w.title, tone: 'warning' });
    return leave(w);
  }
}

/** Mounted once by the signed-in shell: the timers, and the screen itself while locked. */
export function AppLock() {
  const locked = pinLocked.use();

  useEffect(() => {
    const watch = setInterval(
      () => void checkSession().catch((e: unknown) => console.error('[lock] the session watch failed', e)),
      WATCH_EVERY_MS,
    );
    return () => clearInterval(watch);
  }, []);

  useEffect(() => {
    if (locked) return;
    let timer = setTimeout(fire, INACTIVITY_MS);
    function fire() {
      void lockNow().catch((e: unknown) => console.error('[lock] the app could not be locked', e));
    }
    const active = () => {
      clearTimeout(timer);
      timer = setTimeout(fire, INACTIVITY_MS);
    };
    for (const type of ACTIVITY) window.addEventListener(type, active, { passive: true });
    return () => {
      clearTimeout(timer);
      for (const type of ACTIVITY) window.removeEventListener(type, active);
    };
  }, [locked]);

  useEffect(() => {
    if (!locked) return;
    vortaStopAllAudio('app locked');
    // The screen lies above everything, sheets and dialogs included, and nothing under it can
    // be reached by keyboard or pointer.
    const host = document.createElement('div');
    document.body.appendChild(host);
    const covered = new Set<Element>();
    const cover = (el: Element) => {
      if (el === host || el.hasAttribute('inert')) return;
      el.setAttribute('inert', '');
      covered.add(el);
    };
    for (const el of document.body.children) cover(el);
    // A sheet opened behind the screen (the terms, a duty) is covered too.
    const later = new MutationObserver((changes) => {
      for (const c of changes) for (const n of c.addedNodes) if (n instanceof Element) cover(n);
    });
    later.observe(document.body, { childList: true });
    const previousFocus = document.activeElement;
    render(<LockScreen />, host);
    return () => {
      later.disconnect();
      render(null, host);
      host.remove();
      for (const el of covered) el.removeAttribute('inert');
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus({ preventScroll: true });
    };
  }, [locked]);

  return null;
}

function LockScreen() {
  const [view, setView] = useState<'pin' | 'forgot'>('pin');
  // Four wrong PINs: the core has signed the person out. The news is told here, on the screen
  // itself, so nothing of the shell shows before the sign-in panel.
  const [ended, setEnded] = useState<LockReply | null>(null);
  return (
    <div id="lock-screen-overlay" role="dialog" aria-modal="true" aria-labelledby="lock-title">
      <div class="lock-card">
        <div class="lock-icon" aria-hidden="true">
          🔒
        </div>
        {ended ? (
          <SignedOutView answer={ended} />
        ) : view === 'pin' ? (
          <PinView forgot={() => setView('forgot')} signedOut={setEnded} />
        ) : (
          <ForgotPinView back={() => setView('pin')} />
        )}
      </div>
    </div>
  );
}

function SignedOutView({ answer }: { answer: LockReply }) {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <div class="lock-ended" role="alert">
      <h2 id="lock-title">{answer.title}</h2>
      <p>{renderMessage(answer.message ?? '')}</p>
      <button ref={button} type="button" class="btn btn-primary lock-submit" onClick={() => void leave(answer)}>
        OK
      </button>
    </div>
  );
}

function PinView({ forgot, signedOut }: { forgot: () => void; signedOut: (answer: LockReply) => void }) {
  const [pin, setPin] = useState('');
  const field = useRef<HTMLInputElement>(null);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => field.current?.focus(), []);

  const submit = () =>
    run(async () => {
      const answer = await unlockApp(pin);
      if (answer.ok) return pinLocked.set(false);
      if (answer.signedOut) return signedOut(answer);
      setPin('');
      say(answer.message ?? '');
      field.current?.focus();
    });

  return (
    <form
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <h2 id="lock-title">App Locked</h2>
      <p class="lock-lead">Enter your 5-digit PIN to unlock the therapy session.</p>
      <label class="field lock-pin">
        <span>PIN</span>
        <input
          ref={field}
          id="lock-pin-input"
          name="pin"
          type="password"
          inputMode="numeric"
          autocomplete="off"
          maxLength={5}
          value={pin}
          onInput={(e) => setPin((e.currentTarget as HTMLInputElement).value.replace(/\D/g, ''))}
        />
      </label>
      <StatusLine status={status} />
      <button type="submit" class="btn btn-primary lock-submit" disabled={busy}>
        Unlock
      </button>
      <p class="lock-links">
        <button type="button" class="link" onClick={forgot}>
          Forgot your PIN?
        </button>
      </p>
    </form>
  );
}

function ForgotPinView({ back }: { back: () => void }) {
  const [password, setPassword] = useState('');
  const [verified, setVerified] = useState(false);
  const [pin, setPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const first = useRef<HTMLInputElement>(null);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => first.current?.focus(), [verified]);

  const submit = () =>
    run(async () => {
      if (!verified) {
        const checked = await verifyPasswordForPinReset(password);
        if (!checked.ok) return say(checked.message ?? '');
        say('');
        return setVerified(true);
      }
      const saved = await saveNewPin(password, pin, confirm);
      if (!saved.ok) return say(saved.message ?? '');
      pinLocked.set(false);
      await appAlert(saved.message ?? '', { tone: 'success' });
    });

  const digits = (set: (v: string) => void) => (e: Event) => set((e.currentTarget as HTMLInputElement).value.replace(/\D/g, ''));

  return (
    <form
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <h2 id="lock-title">Forgot your PIN?</h2>
      {!verified ? (
        <>
          <p class="lock-lead">Enter your login password to set a new PIN.</p>
          <label class="field">
            <span>Login password</span>
            <input
              ref={first}
              name="password"
              type="password"
              autocomplete="current-password"
              value={password}
              onInput={(e) => setPassword((e.currentTarget as HTMLInputElement).value)}
            />
          </label>
        </>
      ) : (
        <>
          <p class="lock-lead">Choose a new 5-digit PIN.</p>
          <label class="field">
            <span>New PIN</span>
            <input ref={first} name="pin" type="password" inputMode="numeric" maxLength={5} autocomplete="off" value={pin} onInput={digits(setPin)} />
          </label>
          <label class="field">
            <span>Confirm new PIN</span>
            <input name="confirm" type="password" inputMode="numeric" maxLength={5} autocomplete="off" value={confirm} onInput={digits(setConfirm)} />
          </label>
        </>
      )}
      <StatusLine status={status} />
      <button type="submit" class="btn btn-primary lock-submit" disabled={busy}>
        {verified ? 'Save New PIN' : 'Continue'}
      </button>
      <p class="lock-links">
        <button type="button" class="link" onClick={back}>
          ← Back to PIN
        </button>
        <button
          type="button"
          class="link"
          onClick={() =>
            void signOutAndRestart()
              .catch((e: unknown) => console.error('[lock] sign-out failed', errorText(e)))
              .finally(() => pinLocked.set(false))
          }
        >
          Sign Out Instead
        </button>
      </p>
    </form>
  );
}
