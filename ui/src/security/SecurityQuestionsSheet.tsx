// "Security questions": a signed-in person chooses at least five of the seven questions and
// answers them. Every three of the answers become a lock of the client data's key, so a
// forgotten password can be reset with them; the answers themselves are never kept.
import { useEffect, useState } from 'preact/hooks';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { appAlert } from '../presentation/dialogs';
import { securityLockState, setSecurityAnswers } from './recoveryApi';
import './security.css';

const MIN_ROWS = 5;
// The success line stays readable for a moment before the dialog closes.
const CLOSE_AFTER_MS = 800;

let showing: Promise<void> | null = null;

export function openSecurityQuestions(): Promise<void> {
  if (showing) return showing;
  showing = securityLockState()
    .then((state) =>
      openSheet<void>((close) => <SecurityQuestionsForm own={state.questions} choices={state.choices} close={() => close()} />),
    )
    .then(() => undefined)
    .catch((e: unknown) => appAlert(`The security questions cannot be changed right now: ${errorText(e)}`))
    .finally(() => (showing = null));
  return showing;
}

export const securityQuestionsOpen = () => showing !== null;

function SecurityQuestionsForm({ own, choices, close }: { own: string[]; choices: string[]; close: () => void }) {
  const rows = Math.max(MIN_ROWS, own.length);
  // The person's own questions first, in order; further rows offer the ones not chosen yet.
  const [questions, setQuestions] = useState<string[]>(() => {
    const start = own.slice(0, rows);
    for (const q of choices) if (start.length < rows && !start.includes(q)) start.push(q);
    return start;
  });
  const [answers, setAnswers] = useState<string[]>(() => Array<string>(rows).fill(''));
  const { busy, status, say, run } = useSubmit();

  const submit = () =>
    run(async () => {
      const saved = await setSecurityAnswers(questions, answers);
      if (!saved.ok) return say(saved.message ?? '');
      say(saved.message ?? '', true);
      await new Promise((r) => setTimeout(r, CLOSE_AFTER_MS));
      close();
    });

  return (
    <Sheet id="security-questions-modal" title="Security questions" onDismiss={close}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p class="sq-lead">
          If you forget your password, 3 of these answers reset it and open the client data again. Capital letters and dots
          do not matter.
        </p>
        {questions.map((q, i) => (
          <div class="sq-row" key={i}>
            <label class="field">
              <span>Question {i + 1}</span>
              <select
                name={`question${i + 1}`}
                value={q}
                onChange={(e) => {
                  const v = (e.currentTarget as HTMLSelectElement).value;
                  setQuestions(questions.map((x, j) => (j === i ? v : x)));
                }}
              >
                {choices.map((c) => (
                  <option key={c} value={c}>
                    {c}
                  </option>
                ))}
              </select>
            </label>
            <label class="field">
              <span>Answer {i + 1}</span>
              <input
                name={`answer${i + 1}`}
                autocomplete="off"
                value={answers[i]}
                onInput={(e) => {
                  const v = (e.currentTarget as HTMLInputElement).value;
                  setAnswers(answers.map((x, j) => (j === i ? v : x)));
                }}
              />
            </label>
          </div>
        ))}
        <StatusLine status={status} />
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={busy} aria-busy={busy}>
            {busy ? 'Saving…' : 'Save'}
          </button>
        </div>
      </form>
    </Sheet>
  );
}

/** The account menu's item, "· not set" while the answers lock nothing. */
export function SecurityQuestionsMenuItem() {
  const [set, setSet] = useState<boolean | null>(null);
  const refresh = () =>
    securityLockState()
      .then((s) => setSet(s.hasLock))
      .catch((e: unknown) => console.error('[auth] the security-question state could not be read', e));
  useEffect(() => void refresh(), []);
  return (
    <button type="button" class="menu-item" id="security-questions-item" onClick={() => void openSecurityQuestions().then(refresh)}>
      {set === false ? 'Security questions · not set' : 'Security questions'}
    </button>
  );
}
