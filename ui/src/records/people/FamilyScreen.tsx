// The Family screen: the parent and guardian accounts the workspace made, with the clients each
// is linked to. Administrators link and unlink clients, reset passwords and delete accounts.
import { KeyRound } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { appAlert, appConfirm } from '../../presentation/dialogs';
import { openSheet, Sheet } from '../../shell/sheet';
import { StatusLine } from '../../shell/StatusLine';
import { errorText, useSubmit } from '../../shell/useSubmit';
import { askPermanentDelete } from '../clients/clientActions';
import { showSheets } from '../clients/clientsApi';
import {
  addFamilyMember,
  deleteFamilyCheck,
  deleteFamilyMemberPermanently,
  linkFamily,
  makeTemporaryPassword,
  openFamilyLink,
  renderFamilyMembers,
  resetFamilyPassword,
  setFamilyIntroHidden,
  unlinkFamilyMember,
  type FamilyRow,
} from './peopleApi';
import './people.css';

export function FamilyScreen() {
  const [search, setSearch] = useState('');
  const [view, setView] = useState<{ rows: FamilyRow[]; count: string } | null>(null);
  const [introHidden, setIntroHidden] = useState(false);
  const [refusal, setRefusal] = useState('');

  const reload = () =>
    renderFamilyMembers(search).then(
      (r) => {
        if (!r.ok) return setRefusal(r.message ?? '');
        setView({ rows: r.accounts, count: r.count });
        setIntroHidden(r.introHidden);
      },
      (e: unknown) => setRefusal(errorText(e)),
    );
  useEffect(() => void reload(), [search]);

  const fold = (hidden: boolean) => {
    setIntroHidden(hidden);
    void setFamilyIntroHidden(hidden);
  };
  const act = async (work: () => Promise<{ ok: boolean; message?: string }>) => {
    try {
      const r = await work();
      if (!r.ok) return appAlert(r.message ?? '');
      void reload();
    } catch (e) {
      await appAlert(errorText(e));
    }
  };

  return (
    <div class="people-screen">
      <div class="people-head">
        <h1 class="screen-title">Family</h1>
        <button type="button" class="btn btn-primary" onClick={() => void openAddFamily(() => void reload())}>
          ＋ Add family member
        </button>
      </div>
      <section class="card family-intro">
        <button type="button" class="link" aria-expanded={!introHidden} onClick={() => fold(!introHidden)}>
          {introHidden ? '▸ What are family accounts?' : '▾ What are family accounts?'}
        </button>
        {!introHidden && (
          <p>
            Parents and legal guardians sign in with their own account and see only the clients linked to them. Link an account
            to a client with 🔗 Link; a guardian account fills the client's guardian slot, a parent account the parent slot.
            Unlinking keeps the account. Accounts are also made from the client form when a caregiver login is ticked.
          </p>
        )}
      </section>
      {refusal && <p class="screen-refusal">{refusal}</p>}
      {view && (
        <>
          <div class="people-tools">
            <input type="search" class="input people-search" placeholder="Search name, email or client" value={search} onInput={(e) => setSearch((e.currentTarget as HTMLInputElement).value)} />
            <span class="people-count">{view.count}</span>
          </div>
          <ul class="people-list" id="family-list">
            {view.rows.map((a) => (
              <li key={a.id} class="people-row">
                <div class="people-main">
                  <span>
                    <strong>{a.name}</strong> <span class="tag">{a.roleLabel}</span>
                  </span>
                  <small class="people-meta">{a.email}</small>
                  <div class="chips">
                    {a.clients.length === 0 ? (
                      <small class="field-hint">Not linked to a client yet</small>
                    ) : (
                      a.clients.map((c) => (
                        <span class="chip" key={c.id}>
                          {c.name}
                          <button
                            type="button"
                            class="chip-x"
                            aria-label={`Unlink ${c.name}`}
                            onClick={() =>
                              void appConfirm(`${a.name} will no longer see ${c.name}. The account is kept.`, { title: 'Unlink?', confirmText: 'Unlink' }).then(
                                (yes) => {
                                  if (yes) void act(() => unlinkFamilyMember(a.id, c.id));
                                },
                              )
                            }
                          >
                            ×
                          </button>
                        </span>
                      ))
                    )}
                  </div>
                </div>
                <div class="people-actions">
                  <button type="button" class="btn" onClick={() => void openLink(a.id, () => void reload())}>
                    🔗 Link
                  </button>
                  <button type="button" class="btn" onClick={() => void resetPassword(a)}>
                    <KeyRound aria-hidden="true" />
                    Reset password
                  </button>
                  <button type="button" class="btn btn-danger-quiet" onClick={() => void remove(a.id, () => void reload())}>
                    🗑 Delete
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

async function resetPassword(a: FamilyRow) {
  if (!(await appConfirm(`A new temporary password is made for ${a.name}; they choose their own at the next sign-in.`, { title: 'Reset password?' }))) return;
  try {
    const r = await resetFamilyPassword(a.id);
    if (!r.ok) return appAlert(r.message ?? '');
    await showSheets(r);
  } catch (e) {
    await appAlert(errorText(e));
  }
}

// The records-retention step of a permanent delete comes before this once it exists.
async function remove(id: string, done: () => void) {
  try {
    const check = await deleteFamilyCheck(id);
    if (!check.ok) return appAlert(check.message ?? '');
    const confirm = await askPermanentDelete(check, 'Delete family account permanently?');
    if (confirm === null) return;
    const r = await deleteFamilyMemberPermanently(id, confirm);
    if (!r.ok) return appAlert(r.message ?? '');
    done();
  } catch (e) {
    await appAlert(errorText(e));
  }
}

async function openLink(id: string, done: () => void): Promise<void> {
  let view;
  try {
    view = await openFamilyLink(id);
  } catch (e) {
    return appAlert(errorText(e));
  }
  if (!view.ok) return appAlert(view.message ?? '');
  const { name, roleLabel, clients } = view;
  await openSheet((close) => <LinkSheet id={id} title={`${name} (${roleLabel})`} clients={clients} close={() => close()} done={done} />);
}

function LinkSheet(props: { id: string; title: string; clients: { id: string; label: string }[]; close: () => void; done: () => void }) {
  const [childId, setChildId] = useState('');
  const { busy, status, say, run } = useSubmit();
  const link = () =>
    run(async () => {
      if (!childId) return say('Choose a client to link.');
      let r = await linkFamily(props.id, childId, false);
      if (!r.ok && r.askReplace) {
        if (!(await appConfirm(r.message ?? '', { title: 'Replace the link?', confirmText: 'Replace' }))) return;
        r = await linkFamily(props.id, childId, true);
      }
      if (!r.ok) return say(r.message ?? '');
      props.close();
      props.done();
    });
  return (
    <Sheet id="family-link-modal" title="Link to a client" subtitle={props.title} onDismiss={props.close}>
      <label class="field">
        <span>Client</span>
        <select class="input" value={childId} onChange={(e) => setChildId((e.currentTarget as HTMLSelectElement).value)}>
          <option value="">— choose —</option>
          {props.clients.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      <StatusLine status={status} />
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={props.close}>
          Cancel
        </button>
        <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void link()}>
          Link
        </button>
      </div>
    </Sheet>
  );
}

async function openAddFamily(done: () => void): Promise<void> {
  await openSheet((close) => <AddFamilySheet close={() => close()} done={done} />);
}

function AddFamilySheet({ close, done }: { close: () => void; done: () => void }) {
  const [f, setF] = useState({ name: '', role: 'parent', email: '', password: '' });
  const { busy, status, say, run } = useSubmit();
  const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;
  const save = () =>
    run(async () => {
      const r = await addFamilyMember(f);
      if (!r.ok) return say(r.message ?? '');
      close();
      done();
      if (r.message) await appAlert(r.message, { tone: 'success' });
      await showSheets(r);
    });
  return (
    <Sheet id="family-modal" title="＋ Add family member" onDismiss={close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div class="field-row">
          <label class="field">
            <span>Name</span>
            <input class="input" name="name" value={f.name} onInput={(e) => setF({ ...f, name: value(e) })} />
          </label>
          <label class="field">
            <span>Role</span>
            <select class="input" name="role" value={f.role} onChange={(e) => setF({ ...f, role: value(e) })}>
              <option value="parent">Parent</option>
              <option value="guardian">Legal Guardian</option>
            </select>
          </label>
        </div>
        <label class="field">
          <span>Email</span>
          <input class="input" name="email" type="email" value={f.email} onInput={(e) => setF({ ...f, email: value(e) })} />
        </label>
        <label class="field">
          <span>Temporary password (8+ characters)</span>
          <span class="field-inline">
            <input class="input" name="password" type="text" autocomplete="off" value={f.password} onInput={(e) => setF({ ...f, password: value(e) })} />
            <button type="button" class="btn" onClick={() => void makeTemporaryPassword().then((r) => setF((cur) => ({ ...cur, password: r.password })), (e: unknown) => say(errorText(e)))}>
              Generate
            </button>
          </span>
        </label>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Create account
          </button>
        </div>
      </form>
    </Sheet>
  );
}
