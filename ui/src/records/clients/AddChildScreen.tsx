// A family member's "Add Child": the child's name and a few details. The child is the family's
// own: parent-led, no clinician, this person as the primary caregiver.
import { FilePicker } from '../../presentation/look/FilePicker';
import { useState } from 'preact/hooks';
import { appAlert } from '../../presentation/dialogs';
import { showScreen } from '../../shell/screens';
import { refreshShell } from '../../shell/shellState';
import { StatusLine } from '../../shell/StatusLine';
import { useSubmit } from '../../shell/useSubmit';
import { createFirstChild } from './clientsApi';
import { readPhoto } from './photo';
import './clients.css';

export function AddChildScreen() {
  const [f, setF] = useState({ name: '', preferredName: '', dob: '', gender: '', photo: null as string | null });
  const { busy, status, say, run } = useSubmit();
  const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;

  const save = () =>
    run(async () => {
      const saved = await createFirstChild(f);
      if (!saved.ok) return say(saved.message ?? '');
      await refreshShell();
      showScreen('home');
      void appAlert(saved.message ?? '', { title: saved.title, tone: 'success' });
    });

  return (
    <div class="client-form-screen">
      <h1 class="screen-title">Add Child</h1>
      <form
        id="onboarding-form"
        class="card client-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <p class="card-lead">Tell us about your child. You can change these details later.</p>
        <div class="field-row">
          <label class="field">
            <span>Child's name</span>
            <input class="input" name="name" value={f.name} onInput={(e) => setF({ ...f, name: value(e) })} />
          </label>
          <label class="field">
            <span>Preferred name</span>
            <input class="input" name="preferredName" value={f.preferredName} onInput={(e) => setF({ ...f, preferredName: value(e) })} />
          </label>
        </div>
        <div class="field-row">
          <label class="field">
            <span>Date of birth</span>
            <input class="input" name="dob" type="date" value={f.dob} onInput={(e) => setF({ ...f, dob: value(e) })} />
          </label>
          <label class="field">
            <span>Gender</span>
            <select class="input" name="gender" value={f.gender} onChange={(e) => setF({ ...f, gender: value(e) })}>
              <option value="">—</option>
              <option>Female</option>
              <option>Male</option>
              <option>Other</option>
            </select>
          </label>
        </div>
        <FilePicker
          label="Photo"
          name="photo"
          accept="image/*"
          onChange={(e) => {
            const file = e.currentTarget.files?.[0];
            if (file) readPhoto(file).then((photo) => setF((cur) => ({ ...cur, photo })), (err: Error) => say(err.message));
          }}
        />
        <StatusLine status={status} />
        <div class="form-actions">
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Add Child
          </button>
        </div>
      </form>
    </div>
  );
}
