// A second administrator, so that the workspace is not lost with one password.
import { useState } from 'preact/hooks';
import { showCredentials } from '../security/CredentialsSheet';
import { openSheet, Sheet } from '../shell/sheet';
import { refreshShell } from '../shell/shellState';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { createSecondAdmin } from './workspaceApi';
import { PasswordTip } from './PasswordTip';

const EMPTY = { name: '', email: '', password: '', confirm: '' };

export function openSecondAdmin(): Promise<void> {
  return openSheet<void>((close) => <SecondAdminSheet close={() => close()} />);
}

function SecondAdminSheet({ close }: { close: () => void }) {
  const [fields, setFields] = useState(EMPTY);
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const made = await createSecondAdmin(fields);
      if (!made.ok || !made.credentials) return say(made.message ?? '');
      close();
      await refreshShell();
      await showCredentials(made.credentials);
    });

  const field = (name: keyof typeof EMPTY, label: string, type: string, autocomplete: string) => (
    <label class="field">
      <span>{label}</span>
      <input
        class="input"
        name={name}
        type={type}
        autocomplete={autocomplete}
        value={fields[name]}
        onInput={(e) => setFields((f) => ({ ...f, [name]: (e.currentTarget as HTMLInputElement).value }))}
      />
    </label>
  );

  return (
    <Sheet
      id="second-admin-modal"
      title="Add a second administrator"
      subtitle="Someone you trust who can sign in and reset passwords if yours is ever lost."
      onDismiss={close}
    >
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        {field('name', 'Name', 'text', 'off')}
        {field('email', 'Email', 'email', 'off')}
        <div class="field-row">
          {field('password', 'Password (8 or more characters)', 'password', 'new-password')}
          <PasswordTip />
          {field('confirm', 'Confirm password', 'password', 'new-password')}
        </div>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Create Administrator
          </button>
        </div>
      </form>
    </Sheet>
  );
}
