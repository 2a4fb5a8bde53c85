// The Professionals screen: the workspace's clinicians and teachers, searchable, with their
// sign-in state and number of active clients. Administrators add, edit, reset, deactivate and
// delete; everyone else only reads the list.
import { KeyRound } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { appAlert, appConfirm } from '../../presentation/dialogs';
import { openSheet, Sheet } from '../../shell/sheet';
import { refreshShell } from '../../shell/shellState';
import { StatusLine } from '../../shell/StatusLine';
import { errorText, useSubmit } from '../../shell/useSubmit';
import { askPermanentDelete } from '../clients/clientActions';
import { showSheets } from '../clients/clientsApi';
import {
  addProfessional,
  deleteProfessionalCheck,
  deleteProfessionalPermanently,
  editProfessional,
  makeTemporaryPassword,
  openEditProfModal,
  renderProfessionals,
  resetProfessionalPassword,
  setProfessionalActive,
  type ProfessionalForm,
  type ProfessionalRow,
} from './peopleApi';
import './people.css';

const ROLES = ['SLP', 'CDA', 'Teacher', 'SLPA', 'SLP (admin)'];

export function ProfessionalsScreen() {
  const [search, setSearch] = useState('');
  const [showInactive, setShowInactive] = useState(false);
  const [view, setView] = useState<{ rows: ProfessionalRow[]; count: string; mayManage: boolean } | null>(null);
  const [refusal, setRefusal] = useState('');

  const reload = () =>
    renderProfessionals(search, showInactive).then(
      (r) => (r.ok ? setView({ rows: r.professionals, count: r.count, mayManage: r.mayManage }) : setRefusal(r.message ?? '')),
      (e: unknown) => setRefusal(errorText(e)),
    );
  useEffect(() => void reload(), [search, showInactive]);
  const changed = () => {
    void reload();
    void refreshShell();
  };

  return (
    <div class="people-screen">
      <div class="people-head">
        <h1 class="screen-title">Professionals</h1>
        {view?.mayManage && (
          <button type="button" class="btn btn-primary" onClick={() => void openProfessionalForm(null, changed)}>
            ＋ Add professional
          </button>
        )}
      </div>
      {refusal && <p class="screen-refusal">{refusal}</p>}
      {view && (
        <>
          <div class="people-tools">
            <input type="search" class="input people-search" placeholder="Search name, role, email, supervisor" value={search} onInput={(e) => setSearch((e.currentTarget as HTMLInputElement).value)} />
            <label class="check">
              <input type="checkbox" checked={showInactive} onChange={(e) => setShowInactive((e.currentTarget as HTMLInputElement).checked)} />
              <span>Show inactive</span>
            </label>
            <span class="people-count">{view.count}</span>
          </div>
          <ul class="people-list" id="professionals-list">
            {view.rows.map((p) => (
              <li key={p.id} class={`people-row${p.active ? '' : ' inactive'}`}>
                <span class="people-initials" aria-hidden="true">
                  {p.initials}
                </span>
                <div class="people-main">
                  <span>
                    <strong>{p.name}</strong> <span class="tag">{p.role}</span>
                  </span>
                  <small class="people-meta">
                    {p.supervisor && `Supervisor: ${p.supervisor} · `}
                    {p.email || 'no email'} · {p.signIn} · {p.activeClients} active {p.activeClients === 1 ? 'client' : 'clients'}
                  </small>
                </div>
                {view.mayManage && (
                  <div class="people-actions">
                    <button type="button" class="btn" onClick={() => void openProfessionalForm(p.id, changed)}>
                      ✏️ Edit
                    </button>
                    {p.active ? (
                      <button type="button" class="btn" onClick={() => void deactivate(p, changed)}>
                        Deactivate
                      </button>
                    ) : (
                      <button type="button" class="btn" onClick={() => void setActive(p.id, true, changed)}>
                        Reactivate
                      </button>
                    )}
                    <button type="button" class="btn btn-danger-quiet" onClick={() => void remove(p.id, changed)}>
                      🗑 Delete
                    </button>
                  </div>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

async function setActive(id: string, active: boolean, done: () => void) {
  try {
    const r = await setProfessionalActive(id, active);
    if (!r.ok) return appAlert(r.message ?? '');
    done();
  } catch (e) {
    await appAlert(errorText(e));
  }
}

async function deactivate(p: ProfessionalRow, done: () => void) {
  const yes = await appConfirm(`${p.name} is kept in the records but hidden from the list and from the clinician choices. Their clients keep them assigned.`, {
    title: 'Deactivate professional?',
    confirmText: 'Deactivate',
  });
  if (yes) await setActive(p.id, false, done);
}

// The records-retention step of a permanent delete comes before this once it exists.
async function remove(id: string, done: () => void) {
  try {
    const check = await deleteProfessionalCheck(id);
    if (!check.ok) return appAlert(check.message ?? '');
    const confirm = await askPermanentDelete(check, 'Delete professional permanently?');
    if (confirm === null) return;
    const r = await deleteProfessionalPermanently(id, confirm);
    if (!r.ok) return appAlert(r.message ?? '');
    done();
  } catch (e) {
    await appAlert(errorText(e));
  }
}

const EMPTY: ProfessionalForm = { name: '', role: 'SLP', email: '', supervisor: '', createLogin: true, password: '' };

async function openProfessionalForm(id: string | null, done: () => void): Promise<void> {
  let first = EMPTY;
  let hasLogin = false;
  if (id) {
    try {
      const r = await openEditProfModal(id);
      if (!r.ok) return appAlert(r.message ?? '');
      first = { ...r.professional, createLogin: false, password: '' };
      hasLogin = r.professional.hasLogin;
    } catch (e) {
      return appAlert(errorText(e));
    }
  }
  await openSheet((close) => <ProfessionalSheet id={id} first={first} hasLogin={hasLogin} close={() => close()} done={done} />);
}

function ProfessionalSheet(props: { id: string | null; first: ProfessionalForm; hasLogin: boolean; close: () => void; done: () => void }) {
  const [f, setF] = useState(props.first);
  const { busy, status, say, run } = useSubmit();
  const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;

  const save = () =>
    run(async () => {
      const r = props.id ? await editProfessional(props.id, f) : await addProfessional(f);
      if (!r.ok) {
        if (r.title) await appAlert(r.message ?? '', { title: r.title });
        return say(r.message ?? '');
      }
      props.close();
      props.done();
      await showSheets(r);
    });

  const reset = () =>
    run(async () => {
      if (!props.id) return;
      if (!(await appConfirm('A new temporary password is made; the professional chooses their own at the next sign-in.', { title: 'Reset password?' }))) return;
      const r = await resetProfessionalPassword(props.id);
      if (!r.ok) return say(r.message ?? '');
      await showSheets(r);
    });

  return (
    <Sheet id="prof-modal" title={props.id ? 'Edit professional' : '＋ Add professional'} onDismiss={props.close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label class="field">
          <span>Name</span>
          <input class="input" name="name" value={f.name} onInput={(e) => setF({ ...f, name: value(e) })} />
        </label>
        <div class="field-row">
          <label class="field">
            <span>Role</span>
            <select class="input" name="role" value={f.role} onChange={(e) => setF({ ...f, role: value(e) })}>
              {ROLES.map((r) => (
                <option key={r}>{r}</option>
              ))}
            </select>
          </label>
          <label class="field">
            <span>Supervisor (optional)</span>
            <input class="input" name="supervisor" value={f.supervisor} onInput={(e) => setF({ ...f, supervisor: value(e) })} />
          </label>
        </div>
        <label class="field">
          <span>Email</span>
          <input class="input" name="email" type="email" value={f.email} onInput={(e) => setF({ ...f, email: value(e) })} />
        </label>
        {props.hasLogin ? (
          <div class="form-actions form-actions-start">
            <button type="button" class="btn" onClick={() => void reset()}>
              <KeyRound aria-hidden="true" />
              Reset password
            </button>
          </div>
        ) : (
          <>
            <label class="check">
              <input type="checkbox" name="createLogin" checked={f.createLogin} onChange={(e) => setF({ ...f, createLogin: (e.currentTarget as HTMLInputElement).checked })} />
              <span>Create a login account for this professional</span>
            </label>
            {f.createLogin && (
              <label class="field">
                <span>Temporary password (8+ characters)</span>
                <span class="field-inline">
                  <input class="input" name="password" type="text" autocomplete="off" value={f.password} onInput={(e) => setF({ ...f, password: value(e) })} />
                  <button
                    type="button"
                    class="btn"
                    onClick={() => void makeTemporaryPassword().then((r) => setF((cur) => ({ ...cur, password: r.password })), (e: unknown) => say(errorText(e)))}
                  >
                    Generate
                  </button>
                </span>
              </label>
            )}
          </>
        )}
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={props.close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Save
          </button>
        </div>
      </form>
    </Sheet>
  );
}
