// "Add Client" ("Add Student" for teachers): the client form with its clinician, the
// caregivers' logins and consent. After a save Home shows, and the credentials sheet of each new
// family login follows, one after the other.
import { useEffect, useState } from 'preact/hooks';
import { appAlert } from '../../presentation/dialogs';
import { showScreen } from '../../shell/screens';
import { refreshShell } from '../../shell/shellState';
import { StatusLine } from '../../shell/StatusLine';
import { errorText, useSubmit } from '../../shell/useSubmit';
import { CaregiverFields, ConsentFields, EMPTY_FIELDS, ProfileFields } from './ClientFields';
import { createChild, populateProfessionalDropdown, showSheets, type Choice, type ClientFields } from './clientsApi';
import './clients.css';

const SHEETS_AFTER_MS = 500;

export function AddClientScreen() {
  const [fields, setFields] = useState<ClientFields>(EMPTY_FIELDS);
  const [options, setOptions] = useState<Choice[]>([]);
  const [title, setTitle] = useState('Add Client');
  const [professionalId, setProfessionalId] = useState('');
  const [parentLed, setParentLed] = useState(false);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => {
    populateProfessionalDropdown()
      .then((r) => {
        setOptions(r.options);
        setProfessionalId(r.selected);
        setTitle(r.addLabel);
      })
      .catch((e: unknown) => say(errorText(e)));
  }, []);

  const set = (patch: Partial<ClientFields>) => setFields((f) => ({ ...f, ...patch }));

  const save = () =>
    run(async () => {
      const saved = await createChild({ ...fields, professionalId, parentLed });
      if (!saved.ok) return say(saved.message ?? '');
      const alerted = appAlert(saved.message ?? '', { title: saved.title, tone: 'success' });
      setFields(EMPTY_FIELDS);
      showScreen('home');
      void refreshShell();
      // One message at a time: the credentials come once the saved notice is closed.
      const pause = new Promise((done) => setTimeout(done, SHEETS_AFTER_MS));
      void Promise.all([alerted, pause]).then(() => showSheets(saved));
    });

  return (
    <div class="client-form-screen">
      <h1 class="screen-title">{title}</h1>
      <form
        id="child-form"
        class="client-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <fieldset class="field-group client-section">
          <legend>Clinician</legend>
          <label class="field">
            <span>Assigned professional</span>
            <select class="input" name="professionalId" value={professionalId} onChange={(e) => setProfessionalId((e.currentTarget as HTMLSelectElement).value)}>
              {options.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
          <label class="check">
            <input type="checkbox" name="parentLed" checked={parentLed} onChange={(e) => setParentLed((e.currentTarget as HTMLInputElement).checked)} />
            <span>Parent-led therapy (no clinician; the family runs the practice)</span>
          </label>
        </fieldset>
        <ProfileFields f={fields} set={set} onPhotoError={say} />
        <CaregiverFields f={fields} set={set} />
        <ConsentFields f={fields} set={set} />
        <fieldset class="field-group client-section">
          <legend>Report password</legend>
          <label class="field">
            <span>Password the family chose for report documents (optional)</span>
            <input class="input" name="parentReportPassword" type="text" autocomplete="off" value={fields.parentReportPassword} onInput={(e) => set({ parentReportPassword: (e.currentTarget as HTMLInputElement).value })} />
          </label>
        </fieldset>
        <StatusLine status={status} />
        <div class="form-actions">
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Save Client
          </button>
        </div>
      </form>
    </div>
  );
}
