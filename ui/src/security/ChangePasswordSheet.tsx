// "Change Password". In its forced form the person replaces a temporary password an
// administrator made: no Cancel, and the duty watcher shows it again until the password is the
// person's own.
import { useState } from 'preact/hooks';
import { PasswordRules } from '../records/PasswordRules';
import { PasswordTip } from '../records/PasswordTip';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { changeOwnPassword } from './authApi';
import './security.css';

// The success line stays readable for a moment before the dialog closes.
const CLOSE_AFTER_MS = 800;

let showing: Promise<void> | null = null;

/** Opens the dialog unless it is already open; resolves when it closes. */
export function openChangePassword(email: string, forced: boolean): Promise<void> {
  if (!showing)
    showing = openSheet<void>((close) => <ChangePasswordForm email={email} forced={forced} close={() => close()} />).finally(
      () => (showing = null),
    );
  return showing;
}

export const changePasswordOpen = () => showing !== null;

function ChangePasswordForm({ email, forced, close }: { email: string; forced: boolean; close: () => void }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const answer = await changeOwnPassword(current, next, confirm);
      if (!answer.ok) return say(answer.message ?? '');
      say(answer.message ?? '', true);
      await new Promise((r) => setTimeout(r, CLOSE_AFTER_MS));
      close();
    });

  const input = (label: string, value: string, set: (v: string) => void, autocomplete: string, name: string) => (
    <label class="field">
      <span>{label}</span>
      <input
        class="input"
        type="password"
        name={name}
        autocomplete={autocomplete}
        value={value}
        onInput={(e) => set((e.currentTarget as HTMLInputElement).value)}
      />
    </label>
  );

  return (
    <Sheet id="change-pw-modal" title={forced ? 'Choose your own password' : 'Change Password'} onDismiss={forced ? undefined : close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        {forced && (
          <p class="note forced-note">
            🔑 Your administrator made a <strong>temporary password</strong> for you. For privacy (PHIPA), please choose
            your <strong>own strong password</strong> now. Only you will know it.
          </p>
        )}
        {input(forced ? 'Temporary password (from your administrator)' : 'Current password', current, setCurrent, 'current-password', 'current')}
        {input('New password', next, setNext, 'new-password', 'password')}
        <PasswordTip />
        <PasswordRules password={next} email={email} />
        {input('Confirm new password', confirm, setConfirm, 'new-password', 'confirm')}
        <StatusLine status={status} />
        <div class="sheet-actions">
          {!forced && (
            <button type="button" class="btn" onClick={close}>
              Cancel
            </button>
          )}
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Change Password
          </button>
        </div>
      </form>
    </Sheet>
  );
}
