// The fields the client form and the edit form share: profile, caregivers with their logins,
// consent and the report password. The forms keep what is typed; the core checks and saves it.
import { useEffect, useState } from 'preact/hooks';
import { FilePicker } from '../../presentation/look/FilePicker';
import { checkExistingFamily, type ClientFields } from './clientsApi';
import { readPhoto } from './photo';

export const EMPTY_FIELDS: ClientFields = {
  profileType: 'child',
  name: '',
  preferredName: '',
  pronunciation: '',
  dob: '',
  gender: '',
  language: 'English',
  nextSession: '',
  consentGiven: false,
  consentDisclosure: false,
  consentAudio: false,
  consentDigital: false,
  consentBy: '',
  consentDate: '',
  consentNotes: '',
  parentRole: 'Parent',
  parentName: '',
  parentEmail: '',
  parentCreateLogin: false,
  parentPassword: '',
  guardianRole: 'Guardian',
  guardianName: '',
  guardianEmail: '',
  guardianCreateLogin: false,
  guardianPassword: '',
  parentReportPassword: '',
  photo: null,
};

const CAREGIVER_ROLES = ['Parent', 'Guardian', 'Teacher', 'CDA', 'Adult Self', 'SLPA'];

type Set = (patch: Partial<ClientFields>) => void;
const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;
const checked = (e: Event) => (e.currentTarget as HTMLInputElement).checked;

export function ProfileFields({ f, set, onPhotoError }: { f: ClientFields; set: Set; onPhotoError: (text: string) => void }) {
  return (
    <fieldset class="field-group client-section">
      <legend>Profile</legend>
      <label class="check">
        <input type="checkbox" name="adult" checked={f.profileType === 'adult'} onChange={(e) => set({ profileType: checked(e) ? 'adult' : 'child' })} />
        <span>This is an adult practicing independently (Self-Practice)</span>
      </label>
      <div class="field-row">
        <label class="field">
          <span>Legal name</span>
          <input class="input" name="name" value={f.name} onInput={(e) => set({ name: value(e) })} />
        </label>
        <label class="field">
          <span>Preferred name</span>
          <input class="input" name="preferredName" value={f.preferredName} onInput={(e) => set({ preferredName: value(e) })} />
        </label>
      </div>
      <div class="field-row">
        <label class="field">
          <span>How to say the name</span>
          <input class="input" name="pronunciation" value={f.pronunciation} onInput={(e) => set({ pronunciation: value(e) })} />
        </label>
        <label class="field">
          <span>Date of birth</span>
          <input class="input" name="dob" type="date" value={f.dob} onInput={(e) => set({ dob: value(e) })} />
        </label>
      </div>
      <div class="field-row">
        <label class="field">
          <span>Gender</span>
          <select class="input" name="gender" value={f.gender} onChange={(e) => set({ gender: value(e) })}>
            <option value="">—</option>
            <option>Female</option>
            <option>Male</option>
            <option>Other</option>
          </select>
        </label>
        <label class="field">
          <span>Language</span>
          <input class="input" name="language" value={f.language} onInput={(e) => set({ language: value(e) })} />
        </label>
        <label class="field">
          <span>Next session</span>
          <input class="input" name="nextSession" type="date" value={f.nextSession} onInput={(e) => set({ nextSession: value(e) })} />
        </label>
      </div>
      <FilePicker
        label="Photo"
        name="photo"
        accept="image/*"
        onChange={(e) => {
          const file = e.currentTarget.files?.[0];
          if (file) readPhoto(file).then((photo) => set({ photo }), (err: Error) => onPhotoError(err.message));
        }}
      />
    </fieldset>
  );
}

function Caregiver({ f, set, slot, hasLogin }: { f: ClientFields; set: Set; slot: 'parent' | 'guardian'; hasLogin: boolean }) {
  const email = slot === 'parent' ? f.parentEmail : f.guardianEmail;
  const [hint, setHint] = useState('');
  // The hint follows the typing, a moment after the last key.
  useEffect(() => {
    if (hasLogin || !email.includes('@')) return setHint('');
    const timer = setTimeout(() => {
      checkExistingFamily(email).then((r) => setHint(r.hint), () => setHint(''));
    }, 300);
    return () => clearTimeout(timer);
  }, [email, hasLogin]);
  const key = <K extends string>(k: K) => `${slot}${k}` as keyof ClientFields;
  const title = slot === 'parent' ? 'Primary caregiver' : 'Secondary caregiver';
  return (
    <fieldset class="field-group client-section">
      <legend>{title}</legend>
      <div class="field-row">
        <label class="field">
          <span>Role</span>
          <select class="input" name={`${slot}Role`} value={String(f[key('Role')])} onChange={(e) => set({ [key('Role')]: value(e) })}>
            {CAREGIVER_ROLES.map((r) => (
              <option key={r}>{r}</option>
            ))}
          </select>
        </label>
        <label class="field">
          <span>Name</span>
          <input class="input" name={`${slot}Name`} value={String(f[key('Name')])} onInput={(e) => set({ [key('Name')]: value(e) })} />
        </label>
        <label class="field">
          <span>Email</span>
          <input class="input" name={`${slot}Email`} type="email" value={email} onInput={(e) => set({ [key('Email')]: value(e) })} />
          {hint && <small class="field-hint">{hint}</small>}
        </label>
      </div>
      {hasLogin ? (
        <p class="field-hint">This caregiver has a login; saving updates its name and e-mail.</p>
      ) : (
        <>
          <label class="check">
            <input
              type="checkbox"
              name={`${slot}CreateLogin`}
              checked={Boolean(f[key('CreateLogin')])}
              onChange={(e) => set({ [key('CreateLogin')]: checked(e) })}
            />
            <span>Create a login for this caregiver (or link existing)</span>
          </label>
          {Boolean(f[key('CreateLogin')]) && (
            <label class="field">
              <span>Temporary password (8+ characters)</span>
              <input
                class="input"
                name={`${slot}Password`}
                type="text"
                autocomplete="off"
                value={String(f[key('Password')])}
                onInput={(e) => set({ [key('Password')]: value(e) })}
              />
            </label>
          )}
        </>
      )}
    </fieldset>
  );
}

export function CaregiverFields({ f, set, parentHasLogin = false, guardianHasLogin = false }: { f: ClientFields; set: Set; parentHasLogin?: boolean; guardianHasLogin?: boolean }) {
  return (
    <>
      <Caregiver f={f} set={set} slot="parent" hasLogin={parentHasLogin} />
      <Caregiver f={f} set={set} slot="guardian" hasLogin={guardianHasLogin} />
    </>
  );
}

export function ConsentFields({ f, set }: { f: ClientFields; set: Set }) {
  const box = (name: 'consentGiven' | 'consentDisclosure' | 'consentAudio' | 'consentDigital', label: string) => (
    <label class="check">
      <input type="checkbox" name={name} checked={f[name]} onChange={(e) => set({ [name]: checked(e) })} />
      <span>{label}</span>
    </label>
  );
  return (
    <fieldset class="field-group client-section">
      <legend>Consent</legend>
      {box('consentGiven', 'Consent to assessment and treatment')}
      {box('consentDisclosure', 'Consent to share information with caregivers and other professionals')}
      {box('consentAudio', 'Consent to audio recording')}
      {box('consentDigital', 'Consent to receive reports digitally')}
      <div class="field-row">
        <label class="field">
          <span>Consent given by</span>
          <input class="input" name="consentBy" value={f.consentBy} onInput={(e) => set({ consentBy: value(e) })} />
        </label>
        <label class="field">
          <span>Date</span>
          <input class="input" name="consentDate" type="date" value={f.consentDate} onInput={(e) => set({ consentDate: value(e) })} />
        </label>
      </div>
      <label class="field">
        <span>Remarks</span>
        <textarea class="input" name="consentNotes" rows={2} value={f.consentNotes} onInput={(e) => set({ consentNotes: value(e) })} />
      </label>
    </fieldset>
  );
}
