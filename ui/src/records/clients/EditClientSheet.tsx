// The edit dialog of a client: profile, caregivers (a login made or linked, or an existing
// login's name and e-mail updated), consent, photo and report password. Administrators can also
// reset a caregiver's password here. The core decides who may open and save it.
import { Images, KeyRound } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { appAlert, appConfirm } from '../../presentation/dialogs';
import { openCustomLibrary } from '../../library/CustomLibrarySheet';
import { openSheet, Sheet } from '../../shell/sheet';
import { StatusLine } from '../../shell/StatusLine';
import { errorText, useSubmit } from '../../shell/useSubmit';
import { CaregiverFields, ConsentFields, EMPTY_FIELDS, ProfileFields } from './ClientFields';
import { getClient, resetCaregiverPassword, showSheets, updateChild, type ClientFields, type EditForm } from './clientsApi';

const SHEETS_AFTER_MS = 300;

export async function openEditClient(id: string, done: () => void): Promise<void> {
  let view;
  try {
    view = await getClient(id);
  } catch (e) {
    return appAlert(errorText(e));
  }
  if (!view.ok) return appAlert(view.message ?? '', { title: view.title });
  const { client, mayResetPasswords } = view;
  await openSheet((close) => <EditClient form={client} mayReset={mayResetPasswords} close={() => close()} done={done} />);
}

function fromForm(form: EditForm): ClientFields {
  const f = { ...EMPTY_FIELDS };
  for (const key of Object.keys(EMPTY_FIELDS) as (keyof ClientFields)[]) {
    const v = form[key];
    if (v !== null && v !== undefined) (f as Record<string, unknown>)[key] = v;
  }
  f.photo = null; // only a newly chosen photo is sent
  f.parentPassword = '';
  f.guardianPassword = '';
  f.parentReportPassword = '';
  return f;
}

function EditClient({ form, mayReset, close, done }: { form: EditForm; mayReset: boolean; close: () => void; done: () => void }) {
  const [fields, setFields] = useState<ClientFields>(() => fromForm(form));
  const [removePhoto, setRemovePhoto] = useState(false);
  const [removeReportPassword, setRemoveReportPassword] = useState(false);
  const { busy, status, say, run } = useSubmit();
  const set = (patch: Partial<ClientFields>) => setFields((f) => ({ ...f, ...patch }));

  const save = () =>
    run(async () => {
      const r = await updateChild({ ...fields, id: form.id, removePhoto, removeReportPassword });
      if (!r.ok) return say(r.message ?? '');
      close();
      done();
      setTimeout(() => void showSheets(r), SHEETS_AFTER_MS);
    });

  const reset = (slot: 'parent' | 'guardian') =>
    run(async () => {
      const who = slot === 'parent' ? "parent's" : "guardian's";
      if (!(await appConfirm(`A new temporary password is made; the ${slot} chooses their own at the next sign-in.`, { title: `Reset the ${who} password?` })))
        return;
      const r = await resetCaregiverPassword(form.id, slot);
      if (!r.ok) return say(r.message ?? '');
      await showSheets(r);
    });

  return (
    <Sheet id="edit-child-modal" title="Edit client" subtitle={form.caseNumber} onDismiss={close}>
      <form
        class="client-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <ProfileFields f={fields} set={set} onPhotoError={say} />
        {form.photo && (
          <label class="check">
            <input type="checkbox" name="removePhoto" checked={removePhoto} onChange={(e) => setRemovePhoto((e.currentTarget as HTMLInputElement).checked)} />
            <span>Remove the photo</span>
          </label>
        )}
        <CaregiverFields f={fields} set={set} parentHasLogin={form.parentHasLogin} guardianHasLogin={form.guardianHasLogin} />
        {mayReset && (form.parentHasLogin || form.guardianHasLogin) && (
          <div class="form-actions form-actions-start">
            {form.parentHasLogin && (
              <button type="button" class="btn" onClick={() => void reset('parent')}>
                <KeyRound aria-hidden="true" />
                Reset parent password
              </button>
            )}
            {form.guardianHasLogin && (
              <button type="button" class="btn" onClick={() => void reset('guardian')}>
                <KeyRound aria-hidden="true" />
                Reset guardian password
              </button>
            )}
          </div>
        )}
        <ConsentFields f={fields} set={set} />
        <fieldset class="field-group client-section">
          <legend>Pictures</legend>
          <p class="field-hint">Choose the pictures this client practises with; without a choice the whole library is used.</p>
          <div class="form-actions form-actions-start">
            <button type="button" class="btn" onClick={() => void openCustomLibrary(form.id)}>
              <Images aria-hidden="true" />
              Custom Picture Library
            </button>
          </div>
        </fieldset>
        <fieldset class="field-group client-section">
          <legend>Report password</legend>
          <p class="field-hint">{form.hasReportPassword ? 'A report password is set. Type a new one to replace it.' : 'No report password is set.'}</p>
          <label class="field">
            <span>New report password</span>
            <input class="input" name="parentReportPassword" type="text" autocomplete="off" value={fields.parentReportPassword} onInput={(e) => set({ parentReportPassword: (e.currentTarget as HTMLInputElement).value })} />
          </label>
          {form.hasReportPassword && (
            <label class="check">
              <input type="checkbox" checked={removeReportPassword} onChange={(e) => setRemoveReportPassword((e.currentTarget as HTMLInputElement).checked)} />
              <span>Remove the report password</span>
            </label>
          )}
        </fieldset>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Save changes
          </button>
        </div>
      </form>
    </Sheet>
  );
}
