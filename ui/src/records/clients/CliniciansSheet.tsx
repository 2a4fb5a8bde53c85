// "👥 Clinicians": the tick list of the workspace's active professionals for one client.
import { useState } from 'preact/hooks';
import { appAlert } from '../../presentation/dialogs';
import { openSheet, Sheet } from '../../shell/sheet';
import { StatusLine } from '../../shell/StatusLine';
import { errorText, useSubmit } from '../../shell/useSubmit';
import { openAssignModal, saveAssignments, type Choice } from './clientsApi';

export async function openClinicians(id: string, done: () => void): Promise<void> {
  let view;
  try {
    view = await openAssignModal(id);
  } catch (e) {
    return appAlert(errorText(e));
  }
  if (!view.ok) return appAlert(view.message ?? '');
  const { client, professionals } = view;
  await openSheet((close) => (
    <Clinicians id={id} client={client} professionals={professionals} close={() => close()} done={done} />
  ));
}

function Clinicians(props: { id: string; client: string; professionals: (Choice & { assigned: boolean })[]; close: () => void; done: () => void }) {
  const [ticked, setTicked] = useState(props.professionals.filter((p) => p.assigned).map((p) => p.id));
  const { busy, status, say, run } = useSubmit();
  const save = () =>
    run(async () => {
      const r = await saveAssignments(props.id, ticked);
      if (!r.ok) return say(r.message ?? '');
      props.done();
      props.close();
    });
  return (
    <Sheet id="assign-modal" title="👥 Clinicians" subtitle={props.client} onDismiss={props.close}>
      {props.professionals.length === 0 ? (
        <p class="field-hint">This workspace has no active professionals yet.</p>
      ) : (
        props.professionals.map((p) => (
          <label class="check" key={p.id}>
            <input
              type="checkbox"
              checked={ticked.includes(p.id)}
              onChange={(e) => {
                const on = (e.currentTarget as HTMLInputElement).checked;
                setTicked((t) => (on ? [...t, p.id] : t.filter((x) => x !== p.id)));
              }}
            />
            <span>{p.label}</span>
          </label>
        ))
      )}
      <StatusLine status={status} />
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={props.close}>
          Cancel
        </button>
        <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void save()}>
          Save
        </button>
      </div>
    </Sheet>
  );
}
