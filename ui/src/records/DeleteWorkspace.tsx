// Deleting the active workspace: the word ERASE and the administrator's password (checked by the
// core before anything else is asked), then DELETE typed once more. The core checks all three
// again and removes the workspace with its people and clients; the UI then starts afresh.
import { useState } from 'preact/hooks';
import { appAlert, appHardDelete } from '../presentation/dialogs';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { deleteWorkspace } from './workspaceApi';

export function deleteThisWorkspace(): Promise<void> {
  return openSheet<void>((close) => <DeleteWorkspaceSheet close={() => close()} />);
}

/** Answers the refusal to show in the sheet ('' when the person stepped back), or null when done. */
async function confirmAndDelete(erase: string, password: string): Promise<string | null> {
  const checked = await deleteWorkspace({ erase, password, confirm: '', checkOnly: true });
  if (!checked.ok) return checked.message ?? '';
  const sure = await appHardDelete(
    'This is the last step. The workspace, its clients, its professionals and the other accounts in it are removed for good.',
    { title: 'Delete this workspace?', confirmText: '🗑 Delete workspace' },
  );
  if (!sure) return '';
  const done = await deleteWorkspace({ erase, password, confirm: 'DELETE' });
  if (!done.ok) return done.message ?? '';
  await appAlert(done.message ?? '', { tone: 'success' });
  // What remains opens from the start, as after any change of who is signed in where.
  if (done.reload) location.reload();
  return null;
}

function DeleteWorkspaceSheet({ close }: { close: () => void }) {
  const [erase, setErase] = useState('');
  const [password, setPassword] = useState('');
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const refusal = await confirmAndDelete(erase, password);
      if (refusal === null) close();
      else say(refusal);
    });

  return (
    <Sheet id="system-reset-modal" title="Delete This Workspace" tone="danger" onDismiss={close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p>Everything in this workspace will be permanently removed. Type ERASE and your administrator password to go on.</p>
        <label class="field">
          <span>Type ERASE</span>
          <input class="input" name="erase" autocomplete="off" spellcheck={false} placeholder="ERASE" value={erase} onInput={(e) => setErase((e.currentTarget as HTMLInputElement).value)} />
        </label>
        <label class="field">
          <span>Administrator password</span>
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
            Continue
          </button>
        </div>
      </form>
    </Sheet>
  );
}
