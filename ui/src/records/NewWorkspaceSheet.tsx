// "+ New Workspace": a workspace of the person's own; their account moves to it.
import { useState } from 'preact/hooks';
import { openSheet, Sheet } from '../shell/sheet';
import { showScreen } from '../shell/screens';
import { refreshShell } from '../shell/shellState';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { createWorkspace } from './workspaceApi';

export function openNewWorkspace(): Promise<void> {
  return openSheet<void>((close) => <NewWorkspaceSheet close={() => close()} />);
}

function NewWorkspaceSheet({ close }: { close: () => void }) {
  const [name, setName] = useState('');
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const made = await createWorkspace(name);
      if (!made.ok) return say(made.message ?? '');
      await refreshShell();
      showScreen('home');
      close();
    });

  return (
    <Sheet id="new-workspace-modal" title="New Workspace" subtitle="A separate set of clients and people. You can switch between your workspaces at any time." onDismiss={close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label class="field">
          <span>Workspace name</span>
          <input class="input" name="name" value={name} placeholder="e.g. Northside Clinic" onInput={(e) => setName((e.currentTarget as HTMLInputElement).value)} />
        </label>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Create Workspace
          </button>
        </div>
      </form>
    </Sheet>
  );
}
