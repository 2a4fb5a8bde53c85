// The Organization screen: the active workspace's name and contact (shown on text messages and
// documents), the backup administrator for coverage, and the danger zone.
import { useEffect, useState } from 'preact/hooks';
import { showScreen } from '../shell/screens';
import { refreshShell, useShellState } from '../shell/shellState';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { deleteThisWorkspace } from './DeleteWorkspace';
import { getOrganization, saveOrganization, type Choice, type Organization } from './workspaceApi';

// After the first save of a clinic the next step opens by itself, a moment later so the
// person sees that the save worked.
const NEXT_STEP_MS = 900;

export function OrganizationScreen() {
  const shell = useShellState();
  const [org, setOrg] = useState<Organization | null>(null);
  const [delegators, setDelegators] = useState<Choice[]>([]);
  const [refusal, setRefusal] = useState('');
  const { busy, status, say, run } = useSubmit();

  useEffect(() => {
    getOrganization()
      .then((v) => {
        if (!v.ok) return setRefusal(v.message);
        setOrg(v.organization);
        setDelegators(v.delegatorOptions);
      })
      .catch((e: unknown) => setRefusal(errorText(e)));
  }, []);

  const save = () =>
    run(async () => {
      if (!org) return;
      const saved = await saveOrganization(org);
      if (!saved.ok) return say(saved.message ?? '');
      say(saved.message ?? '', true);
      await refreshShell();
      if (saved.next === 'professionals') {
        const note = saved.note ?? null;
        setTimeout(() => showScreen('professional', note), NEXT_STEP_MS);
      }
    });

  if (refusal)
    return (
      <>
        <h1 class="screen-title">Organization</h1>
        <p class="screen-refusal">{refusal}</p>
      </>
    );
  if (!org) return <h1 class="screen-title">Organization</h1>;
  const set = (patch: Partial<Organization>) => setOrg({ ...org, ...patch });
  const text = (e: Event) => (e.currentTarget as HTMLInputElement).value;

  return (
    <div class="organization">
      <h1 class="screen-title">Organization</h1>
      <form
        class="card organization-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <p class="card-lead">The name, email and phone appear on appointment messages and on documents.</p>
        <label class="field">
          <span>Organization name</span>
          <input class="input" name="name" value={org.name} onInput={(e) => set({ name: text(e) })} />
        </label>
        <div class="field-row">
          <label class="field">
            <span>Email</span>
            <input class="input" name="email" type="email" value={org.email} onInput={(e) => set({ email: text(e) })} />
          </label>
          <label class="field">
            <span>Phone</span>
            <input class="input" name="phone" type="tel" value={org.phone} onInput={(e) => set({ phone: text(e) })} />
          </label>
        </div>
        <label class="field">
          <span>Backup Admin for Coverage (Optional)</span>
          <select
            class="input"
            name="backupDelegatorId"
            value={org.backupDelegatorId ?? ''}
            onChange={(e) => set({ backupDelegatorId: (e.currentTarget as HTMLSelectElement).value || null })}
          >
            <option value="">— None —</option>
            {delegators.map((d) => (
              <option key={d.id} value={d.id}>
                {d.label}
              </option>
            ))}
          </select>
          <small class="field-hint">This person may grant temporary coverage like an administrator.</small>
        </label>
        <StatusLine status={status} />
        <div class="form-actions">
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Save Organization
          </button>
        </div>
      </form>

      {shell?.deleteWorkspace && (
        <section class="card danger-zone" aria-label="Danger zone">
          <h2>Danger zone</h2>
          <p>
            Deleting this workspace removes its clients, its professionals and every account in it except yours. It
            cannot be undone.
          </p>
          <button type="button" class="btn btn-danger" onClick={() => void deleteThisWorkspace()}>
            Delete This Workspace
          </button>
        </section>
      )}
    </div>
  );
}
