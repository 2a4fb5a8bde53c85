// The reports dialog of one client: the clinical tracker (a day-by-step grid), the session
// logs, the manual certificate, the printed report and the protected PDF. The core decides who
// may open it and builds every figure; this only shows them.
import { useRef, useState } from 'preact/hooks';
import { playPath, vortaStopAllAudio } from '../library/audio';
import { appAlert, escapeHtml } from '../presentation/dialogs';
import { saveFileSmart } from '../shell/saveFile';
import { openSheet, Sheet } from '../shell/sheet';
import { errorText } from '../shell/useSubmit';
import { showCertificate } from './CertificateSheet';
import { localDateOnly, localDateTime, printedReportHtml } from './printedReport';
import { printHtml } from './printDocument';
import {
  confirmManualCertUnlock,
  executeSecurePDF,
  getImageBlob,
  openReportsView,
  printReportView,
  secureReportSaved,
  type LogEntry,
  type ReportType,
  type ReportsView,
} from './reportsApi';
import './documents.css';

export async function openReports(childId: string): Promise<void> {
  let view: ReportsView;
  try {
    view = await openReportsView(childId);
  } catch (e) {
    return appAlert(escapeHtml(errorText(e)));
  }
  if (!view.ok) return appAlert(escapeHtml(view.message ?? ''), { title: view.title });
  await openSheet<void>((close) => <ReportsDialog childId={childId} view={view} close={() => close()} />);
  vortaStopAllAudio('reports closed');
}

function base64Bytes(data: string): Uint8Array {
  return Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
}

function useFlash(): [string, (text: string, ms?: number) => void] {
  const [text, setText] = useState('');
  const timer = useRef<number>();
  return [
    text,
    (next, ms) => {
      window.clearTimeout(timer.current);
      setText(next);
      if (ms) timer.current = window.setTimeout(() => setText(''), ms);
    },
  ];
}

function ReportsDialog({ childId, view, close }: { childId: string; view: ReportsView; close: () => void }) {
  const [printState, setPrintState] = useFlash();
  const [pdfState, setPdfState] = useFlash();
  const c = view.client;

  const print = async () => {
    const type = await choosePrintType();
    if (!type) return;
    setPrintState('⏳ Generating...');
    try {
      const printed = await printReportView(childId, type);
      if (!printed.ok) {
        setPrintState('');
        return appAlert(escapeHtml(printed.message ?? ''));
      }
      printHtml(printedReportHtml(printed), 'report');
      setPrintState('✅ Printed!', 3000);
    } catch (e) {
      setPrintState('');
      void appAlert(escapeHtml(errorText(e)));
    }
  };

  const exportPdf = async () => {
    setPdfState('⏳ Encrypting...');
    try {
      const pdf = await executeSecurePDF(childId);
      if (pdf.noPassword) {
        setPdfState('');
        return appAlert(escapeHtml(pdf.message ?? ''), { title: pdf.title, icon: 'lock', tone: 'warning' });
      }
      if (!pdf.ok || !pdf.data || !pdf.fileName) {
        setPdfState('');
        return appAlert(escapeHtml(pdf.message ?? ''));
      }
      if (!(await saveFileSmart(base64Bytes(pdf.data), pdf.fileName, 'application/pdf'))) return setPdfState('');
      await secureReportSaved(childId);
      setPdfState('✅ Saved!', 3000);
    } catch (e) {
      setPdfState('');
      void appAlert(escapeHtml(`Failed to generate PDF: ${errorText(e)}`));
    }
  };

  return (
    <Sheet id="reports" title={view.title} onDismiss={close}>
      <div class="reports">
        <header class="reports-head card">
          <div>
            <strong class="reports-name">{c.name}</strong>
            <p class="muted">
              Case: {c.caseNumber || '—'} · DOB: {c.dob || '—'}
            </p>
          </div>
          <div class="reports-date">
            <strong>Progress Report</strong>
            <span class="muted">{localDateOnly(view.today)}</span>
          </div>
        </header>

        {!view.hasSessions ? (
          <p class="empty-state">No sessions recorded yet for this child.</p>
        ) : (
          <>
            <Tracker view={view} />
            <SessionLogs logs={view.logs} />
          </>
        )}

        {view.mayIssueCertificates && view.completedStages.length > 0 && (
          <ManualCertificate childId={childId} stages={view.completedStages} />
        )}
      </div>
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={close}>
          Close
        </button>
        <button type="button" class="btn" disabled={!!pdfState && pdfState !== '✅ Saved!'} onClick={() => void exportPdf()}>
          {pdfState || '🔒 Export Secure PDF'}
        </button>
        <button type="button" class="btn btn-primary" disabled={!!printState && printState !== '✅ Printed!'} onClick={() => void print()}>
          {printState || '🖨️ Print Report'}
        </button>
      </div>
    </Sheet>
  );
}

function Tracker({ view }: { view: ReportsView }) {
  const days = view.tracker.days;
  return (
    <section class="tracker" aria-label="Clinical tracker">
      <div class="table-box">
        <table class="table tracker-grid">
          <thead>
            <tr>
              <th scope="col">Skill</th>
              {days.map((d, i) => (
                <th scope="col" key={d} title={localDateOnly(d)}>
                  Day {i + 1}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {view.tracker.rows.map((r) => (
              <tr key={r.label}>
                <th scope="row">{r.label}</th>
                {r.cells.map((cell, i) =>
                  cell.practiced ? (
                    <td key={i} class={cell.mastered ? 'mark-mastered' : 'mark-practiced'} title={`${cell.score}%`}>
                      ✓<span class="visually-hidden"> {cell.score}%</span>
                    </td>
                  ) : (
                    <td key={i} class="mark-none">
                      X
                    </td>
                  ),
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p class="tracker-legend">
        <span>
          <b class="mark-none">X</b> = Not practiced
        </span>
        <span>
          <b class="mark-practiced">✓ Orange</b> = Practiced <small>(&lt;80%)</small>
        </span>
        <span>
          <b class="mark-mastered">✓ Green</b> = Mastered <small>(&gt;80%)</small>
        </span>
      </p>
    </section>
  );
}

async function playSessionAudio(audioId: string) {
  try {
    const url = await getImageBlob(audioId);
    if (!url) return appAlert('Audio recording not found in the database.');
    vortaStopAllAudio('session audio');
    await playPath(url);
  } catch (e) {
    void appAlert(escapeHtml(`Could not play audio: ${errorText(e)}`));
  }
}

function SessionLogs({ logs }: { logs: LogEntry[] }) {
  return (
    <section class="session-logs" aria-labelledby="session-logs-title">
      <h2 id="session-logs-title">Session logs</h2>
      <ul class="row-list">
        {logs.map((log, i) => (
          <li class="row session-log" key={i}>
            <div class="session-log-head">
              <strong>{log.title}</strong>
              <span class="muted">
                {localDateTime(log.date)}
                {log.kind !== 'baseline' && ` · ${log.clinician}`}
              </span>
            </div>
            {log.story && <p>{log.story}</p>}
            {log.kind === 'baseline' ? (
              <BaselineLog log={log} />
            ) : (
              <p>
                <strong class={log.mastered ? 'score-mastered' : 'score-practiced'}>{log.score}%</strong> <span class="muted">{log.counts}</span>
              </p>
            )}
            {log.endedEarly && <p class="note note-warn">{log.endedEarly}</p>}
            {log.observations && (
              <div class="note">
                <strong>SLP Observation</strong>
                <p>{log.observations}</p>
              </div>
            )}
            {log.nextPlan && (
              <div class="note">
                <strong>Next Session Plan</strong>
                <p>{log.nextPlan}</p>
              </div>
            )}
            {log.audioId && (
              <button type="button" class="btn btn-small" onClick={() => void playSessionAudio(log.audioId)}>
                🔊 Play Session Audio
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

function BaselineLog({ log }: { log: LogEntry }) {
  return (
    <>
      <p>
        <strong>Phase A (Cold Probe)</strong> {log.phaseA?.correct} / {log.phaseA?.total} Correct{' '}
        <small class="muted">Tested with zero cues or feedback.</small>
      </p>
      <p>
        <strong>Phase B (Placement Probe)</strong> Locked Step: {log.lockedStep}
      </p>
      <details>
        <summary>View Detailed Probe Results</summary>
        <p>{log.phaseA?.words.map((w) => `${w.correct ? '🟢' : '🔴'} ${w.word}`).join('  ')}</p>
        <ul>
          {log.phaseB?.map((s) => (
            <li key={s.step}>
              {s.step}: {s.correct}/{s.total} correct
            </li>
          ))}
        </ul>
      </details>
    </>
  );
}

function ManualCertificate({ childId, stages }: { childId: string; stages: string[] }) {
  const [stage, setStage] = useState('');
  const unlock = async () => {
    if (!stage) return appAlert('Please select a completed stage from the list first.');
    await authorizeCertificate(childId, stage);
  };
  return (
    <section class="card manual-certificate" aria-labelledby="manual-certificate-title">
      <h2 id="manual-certificate-title">🏆 Therapist Certificate Override</h2>
      <p class="card-lead">Issue a certificate manually for fast learners (requires login password).</p>
      <div class="field-row">
        <label class="field">
          <span class="visually-hidden">Completed stage</span>
          <select class="input" value={stage} onChange={(e) => setStage((e.currentTarget as HTMLSelectElement).value)}>
            <option value="">— Select a completed stage —</option>
            {stages.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        <button type="button" class="btn" onClick={() => void unlock()}>
          🔒 Unlock
        </button>
      </div>
    </section>
  );
}

function authorizeCertificate(childId: string, stage: string): Promise<void> {
  return openSheet<void>((close) => <Authorization childId={childId} stage={stage} close={() => close()} />).then(() => undefined);
}

function Authorization({ childId, stage, close }: { childId: string; stage: string; close: () => void }) {
  const [password, setPassword] = useState('');
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async (e: Event) => {
    e.preventDefault();
    setBusy(true);
    try {
      const r = await confirmManualCertUnlock(childId, stage, password);
      if (!r.ok || !r.certificate) {
        setStatus(r.message ?? '');
        setPassword('');
        return;
      }
      close();
      void showCertificate(r.certificate);
    } catch (err) {
      setStatus(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Sheet id="cert-authorization" title="Therapist Authorization" onDismiss={close}>
      <form onSubmit={(e) => void submit(e)}>
        <p>Manual certificates are restricted. Please enter your login password to authorize this print.</p>
        <label class="field">
          <span>Password</span>
          <input
            class="input"
            type="password"
            name="password"
            autocomplete="current-password"
            placeholder="Enter your password..."
            value={password}
            onInput={(e) => setPassword((e.currentTarget as HTMLInputElement).value)}
          />
        </label>
        <p class="status-line" role="status">
          {status}
        </p>
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy}>
            Authorize
          </button>
        </div>
      </form>
    </Sheet>
  );
}

function choosePrintType(): Promise<ReportType | undefined> {
  const choices: { type: ReportType; title: string; text: string }[] = [
    { type: 'full', title: '📄 Full History Report', text: 'Includes the 30-day progress grid and all session logs.' },
    { type: 'today', title: "📅 Today's Session Only", text: 'Just the logs, scores, and notes from today.' },
    { type: 'grid', title: '📊 Progress Grid Only', text: 'The visual 30-day tracking grid (no text logs).' },
  ];
  return openSheet<ReportType>((close) => (
    <Sheet id="print-chooser" title="Print Report" onDismiss={() => close()}>
      <p>Choose which report you would like to view and print. No files will be saved to this computer.</p>
      <div class="print-choices">
        {choices.map((c) => (
          <button type="button" class="btn print-choice" key={c.type} onClick={() => close(c.type)}>
            <strong>{c.title}</strong>
            <span class="muted">{c.text}</span>
          </button>
        ))}
      </div>
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={() => close()}>
          Cancel
        </button>
      </div>
    </Sheet>
  ));
}
