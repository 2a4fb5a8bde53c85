// The end dialog the core opens on "⏹ End Session": its summary, the two notes (empty each time
// it opens), "Cancel" back to the session and "Save & End Session".
import { useEffect, useState } from 'preact/hooks';
import { renderMessage } from '../presentation/dialogs';
import { run } from './session';
import { cancelEndSession, saveTherapySession, type TherapyDialog } from './therapyApi';

export function EndDialog({ dialog }: { dialog: TherapyDialog }) {
  const [observations, setObservations] = useState('');
  const [next, setNext] = useState('');
  const [saving, setSaving] = useState(false);
  const s = dialog.summary;
  useEffect(() => document.getElementById('end-observations')?.focus(), []);

  const save = async () => {
    setSaving(true);
    await run(saveTherapySession(observations, next));
    setSaving(false);
  };

  return (
    <div class="sheet-backdrop end-backdrop">
      <div
        id="end-session"
        class="sheet end-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="end-session-title"
        onKeyDown={(e) => e.key === 'Escape' && void run(cancelEndSession())}
      >
        <header class="sheet-head">
          <div>
            <h2 id="end-session-title">{dialog.title}</h2>
            {dialog.message && <p class="sheet-subtitle">{renderMessage(dialog.message)}</p>}
          </div>
        </header>
        {s && (
          <section class="card end-summary" aria-label="Session Summary">
            <h3>Session Summary</h3>
            <dl>
              <dt>Target:</dt>
              <dd>{s.target}</dd>
              <dt>Total Trials:</dt>
              <dd data-count="total">{s.totalTrials}</dd>
              <dt>🟢 Independent</dt>
              <dd data-count="independent">{s.independent}</dd>
              <dt>🟡 Cued</dt>
              <dd data-count="cued">{s.cued}</dd>
              <dt>🔴 Incorrect</dt>
              <dd data-count="incorrect">{s.incorrect}</dd>
            </dl>
            <p class={`end-score ${s.tone}`}>{s.scoreText}</p>
          </section>
        )}
        <label class="field">
          <span>Clinical Observations (Optional)</span>
          <textarea id="end-observations" class="input" rows={3} value={observations} onInput={(e) => setObservations((e.currentTarget as HTMLTextAreaElement).value)} />
        </label>
        <label class="field">
          <span>Next Session Notes / Handoff (Optional)</span>
          <textarea id="end-next" class="input" rows={3} value={next} onInput={(e) => setNext((e.currentTarget as HTMLTextAreaElement).value)} />
        </label>
        <div class="sheet-actions dialog-actions">
          <button type="button" class="btn" onClick={() => void run(cancelEndSession())}>
            Cancel
          </button>
          <button type="button" class="btn btn-primary" disabled={saving} onClick={() => void save()}>
            Save &amp; End Session
          </button>
        </div>
      </div>
    </div>
  );
}
