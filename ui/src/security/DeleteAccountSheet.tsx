// "Delete My Account": the word DELETE and the password, then DELETE once more. The core removes
// the account, and with it the workspace that was only this person's, with all its clients.
import { useState } from 'preact/hooks';
import { appAlert, appHardDelete } from '../presentation/dialogs';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { deleteMyAccount } from './authApi';
import './security.css';

export function openDeleteMyAccount(): Promise<void> {
  return openSheet<void>((close) => <DeleteAccountForm close={() => close()} />);
}

function DeleteAccountForm({ close }: { close: () => void }) {
  const [typed, setTyped] = useState('');
  const [password, setPassword] = useState('');
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const checked = await deleteMyAccount(typed, password);
      if (!checked.ok) return say(checked.message ?? '');
      const again = await appHardDelete(
        'This is the last question. Your account, and every workspace that is only yours with all its clients, ' +
          'records and family accounts, will be deleted for ever.',
        { title: 'Delete My Account Forever' },
      );
      if (!again) return;
      const done = await deleteMyAccount(typed, password, 'DELETE');
      if (!done.ok) return say(done.message ?? '');
      close();
      await appAlert(done.message ?? '', { title: 'Account deleted' });
      location.reload();
    });

  return (
    <Sheet id="delete-account-modal" title="Delete My Account Forever" tone="danger" onDismiss={close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p>
          Your account is removed for good. A workspace that nobody else works in is removed with it: its clients,
          their records and its family accounts. This cannot be undone.
        </p>
        <label class="field">
          <span>
            Type <strong>DELETE</strong> to confirm
          </span>
          <input class="input" name="confirm" autocomplete="off" value={typed} onInput={(e) => setTyped((e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="field">
          <span>Your password</span>
          <input
            class="input"
            name="password"
            type="password"
            autocomplete="current-password"
            value={password}
            onInput={(e) => setPassword((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-danger" disabled={busy}>
            Delete My Account
          </button>
        </div>
      </form>
    </Sheet>
  );
}
