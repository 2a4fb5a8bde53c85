// "Temporary Coverage": while a clinician is away, another one may work with some of their
// clients until a set time. Administrators and the workspace's backup delegator manage it; the
// core answers everyone else with the reason, which is all they see.
import { useState } from 'preact/hooks';
import { appAlert } from '../presentation/dialogs';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { grantTemporaryAccess, listTemporaryAccess, revokeTemporaryAccess, type CoverageView, type Expiry } from './workspaceApi';

const EXPIRIES: { value: Expiry; label: string }[] = [
  { value: 'today', label: 'End of Today (11:59 PM)' },
  { value: '24h', label: 'In 24 Hours' },
  { value: '48h', label: 'In 48 Hours' },
  { value: 'week', label: 'In 1 Week' },
];

type Allowed = Extract<CoverageView, { ok: true }>;

export async function openCoverage(): Promise<void> {
  let view: CoverageView;
  try {
    view = await listTemporaryAccess();
  } catch (e) {
    // The core refuses whoever does not manage coverage, with the words to show.
    return appAlert(errorText(e), { title: 'Temporary Coverage' });
  }
  if (!view.ok) return appAlert(view.message, { title: 'Temporary Coverage' });
  const first = view;
  await openSheet((close) => <CoverageSheet first={first} close={() => close()} />);
}

function CoverageSheet({ first, close }: { first: Allowed; close: () => void }) {
  const [view, setView] = useState<Allowed>(first);
  const [childId, setChildId] = useState('');
  const [professionalId, setProfessionalId] = useState('');
  const [expiry, setExpiry] = useState<Expiry>('today');
  const [reason, setReason] = useState('');
  const { busy, status, say, run } = useSubmit();

  const reload = async () => {
    const next = await listTemporaryAccess();
    if (next.ok) setView(next);
    else say(next.message);
  };

  const grant = () =>
    run(async () => {
      const done = await grantTemporaryAccess({ childId, professionalId, expiry, reason });
      if (!done.ok) return say(done.message ?? '');
      setReason('');
      await reload();
      say(done.message ?? '', true);
    });

  const revoke = (id: string) =>
    run(async () => {
      const done = await revokeTemporaryAccess(id);
      if (!done.ok) return say(done.message ?? '');
      await reload();
      say(done.message ?? '', true);
    });

  const pick = (set: (v: string) => void) => (e: Event) => set((e.currentTarget as HTMLSelectElement).value);

  return (
    <Sheet id="coverage-modal" title="Temporary Coverage" subtitle="Let another clinician work with a client while their own clinician is away." onDismiss={close}>
      <form
        class="coverage-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void grant();
        }}
      >
        <label class="field">
          <span>Client</span>
          <select class="input" name="childId" value={childId} onChange={pick(setChildId)}>
            <option value="">— Choose a client —</option>
            {view.clients.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <label class="field">
          <span>Covering clinician</span>
          <select class="input" name="professionalId" value={professionalId} onChange={pick(setProfessionalId)}>
            <option value="">— Choose a clinician —</option>
            {view.professionals.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        <div class="coverage-row">
          <label class="field">
            <span>Access ends</span>
            <select class="input" name="expiry" value={expiry} onChange={pick((v) => setExpiry(v as Expiry))}>
              {EXPIRIES.map((x) => (
                <option key={x.value} value={x.value}>
                  {x.label}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span>Reason (optional)</span>
            <input class="input" name="reason" value={reason} placeholder="e.g. sick leave" onInput={(e) => setReason((e.currentTarget as HTMLInputElement).value)} />
          </label>
        </div>
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Grant Access
          </button>
        </div>
      </form>

      <h3 class="coverage-heading">Active grants</h3>
      {view.grants.length === 0 ? (
        <p class="coverage-empty">No active temporary access grants.</p>
      ) : (
        <ul class="coverage-grants">
          {view.grants.map((g) => (
            <li key={g.id}>
              <div>
                <strong>{g.client}</strong> → assigned to <strong>{g.professional}</strong>
                <small>
                  Expires: {new Date(g.expiresAt).toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' })}
                  {g.reason && ` · ${g.reason}`}
                </small>
              </div>
              <button type="button" class="btn" disabled={busy} onClick={() => void revoke(g.id)}>
                Revoke
              </button>
            </li>
          ))}
        </ul>
      )}
    </Sheet>
  );
}
