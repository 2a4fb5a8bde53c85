// The set-up form of a clinic, solo or teacher installation: three steps with Back and Next.
// The core checks each step and the whole form; this form shows its answers.
import { useEffect, useRef, useState } from 'preact/hooks';
import { boot } from '../shell/boot';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { PasswordRules } from './PasswordRules';
import { PasswordTip } from './PasswordTip';
import { finishSetup } from './setupFinish';
import { checkSetupStep, securityQuestionList, setupInstallation, type SetupFields, type SetupKind } from './setupApi';
import { useSetupChoice } from './setupFlow';

const HEADINGS: Record<SetupKind, { title: string; lead: string }> = {
  solo: { title: 'Create your account', lead: "You'll be set up as a solo therapist with your own private caseload." },
  teacher: { title: 'Create your teacher account', lead: "You'll be able to manage multiple students and track their progress." },
  clinic: { title: 'Create Administrator', lead: 'Set up the first administrator account for this clinic.' },
};

const STEPS = [
  { title: 'About you', lead: 'Your name and the email you sign in with' },
  { title: 'Password & PIN', lead: 'Your password locks the client data' },
  { title: 'Recovery questions', lead: 'Your way back in if you forget the password' },
] as const;

type Step = 1 | 2 | 3;

const EMPTY: SetupFields = { name: '', email: '', alsoClinician: false, password: '', confirm: '', pin: '' };

export function SetupForm() {
  const { kind, round } = useSetupChoice();
  // A new pick is a new form: step 1, empty fields, the questions chosen again.
  return <SetupSteps key={round} kind={kind} />;
}

function SetupSteps({ kind }: { kind: SetupKind }) {
  const [step, setStep] = useState<Step>(1);
  const [fields, setFields] = useState<SetupFields>(EMPTY);
  const [questionList, setQuestionList] = useState<string[]>([]);
  const [questions, setQuestions] = useState<string[]>([]);
  const [answers, setAnswers] = useState<string[]>([]);
  const { busy, status, say, run } = useSubmit();
  const card = useRef<HTMLFormElement>(null);

  useEffect(() => {
    securityQuestionList()
      .then((q) => {
        setQuestionList(q.questions);
        setQuestions(q.defaults);
        setAnswers(q.defaults.map(() => ''));
      })
      .catch((e: unknown) => say(`The recovery questions could not be loaded: ${String(e)}. Close Merrowind and open it again.`));
  }, []);

  // Each step starts at its first field.
  useEffect(() => {
    card.current?.querySelector<HTMLElement>('.setup-step input, .setup-step select')?.focus();
  }, [step]);

  const set = (patch: Partial<SetupFields>) => setFields((f) => ({ ...f, ...patch }));
  const go = (to: Step) => {
    say('');
    setStep(to);
  };

  const next = () =>
    run(async () => {
      if (step === 3) return;
      const check = await checkSetupStep(step, fields);
      if (check.ok) go(step === 1 ? 2 : 3);
      else say(check.message ?? '');
    });

  const create = () =>
    run(async () => {
      const made = await setupInstallation(kind, { ...fields, alsoClinician: kind === 'clinic' && fields.alsoClinician }, questions, answers);
      if (!made.ok) {
        if (made.step) setStep(made.step);
        say(made.message);
        return;
      }
      await finishSetup(made);
    });

  const heading = HEADINGS[kind];
  const current = STEPS[step - 1];
  return (
    <div class="start-panel">
      <form
        ref={card}
        class="card start-card setup-card"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void next();
        }}
      >
        <p class="start-brand">Merrowind</p>
        <h1>{heading.title}</h1>
        <p class="start-lead">{heading.lead}</p>

        <div class="setup-progress" aria-hidden="true">
          {STEPS.map((s, i) => (
            <span key={s.title} class={`setup-dot${i + 1 === step ? ' current' : ''}${i + 1 < step ? ' done' : ''}`} />
          ))}
        </div>
        <h2 class="setup-step-title">
          Step {step} of 3 · {current.title}
        </h2>
        <p class="setup-step-lead">{current.lead}</p>

        <fieldset class="setup-step">
          {step === 1 && <AboutYou kind={kind} fields={fields} set={set} />}
          {step === 2 && <PasswordAndPin fields={fields} set={set} />}
          {step === 3 && (
            <RecoveryQuestions
              list={questionList}
              questions={questions}
              answers={answers}
              setQuestion={(i, q) => setQuestions((qs) => qs.map((old, j) => (j === i ? q : old)))}
              setAnswer={(i, a) => setAnswers((as) => as.map((old, j) => (j === i ? a : old)))}
            />
          )}
        </fieldset>

        <StatusLine status={status} />

        <div class="setup-buttons">
          {step > 1 ? (
            <button type="button" class="btn" disabled={busy} onClick={() => go(step === 3 ? 2 : 1)}>
              ← Back
            </button>
          ) : (
            <button type="button" class="link" onClick={() => void boot()}>
              ← Choose another kind
            </button>
          )}
          {step < 3 ? (
            <button type="submit" class="btn btn-primary" disabled={busy}>
              Next →
            </button>
          ) : (
            <button type="button" class="btn btn-primary" disabled={busy || questions.length === 0} onClick={() => void create()}>
              Create Account
            </button>
          )}
        </div>
      </form>
    </div>
  );
}

interface FieldsProps {
  fields: SetupFields;
  set: (patch: Partial<SetupFields>) => void;
}

const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;

function AboutYou({ kind, fields, set }: FieldsProps & { kind: SetupKind }) {
  return (
    <>
      <label class="field">
        <span>Your name</span>
        <input class="input" name="name" autocomplete="name" value={fields.name} onInput={(e) => set({ name: value(e) })} />
      </label>
      <label class="field">
        <span>Email</span>
        <input class="input" name="email" type="email" autocomplete="email" value={fields.email} onInput={(e) => set({ email: value(e) })} />
        <small class="field-hint">You sign in with it.</small>
      </label>
      {kind === 'clinic' && (
        <label class="check">
          <input
            type="checkbox"
            name="alsoClinician"
            checked={fields.alsoClinician}
            onChange={(e) => set({ alsoClinician: (e.currentTarget as HTMLInputElement).checked })}
          />
          <span>I am also a practicing clinician (SLP) and will see clients myself</span>
        </label>
      )}
    </>
  );
}

function PasswordAndPin({ fields, set }: FieldsProps) {
  return (
    <>
      <label class="field">
        <span>Password</span>
        <input
          class="input"
          name="password"
          type="password"
          autocomplete="new-password"
          value={fields.password}
          onInput={(e) => set({ password: value(e) })}
        />
      </label>
      <PasswordTip />
      <PasswordRules password={fields.password} email={fields.email} />
      <label class="field">
        <span>Confirm password</span>
        <input
          class="input"
          name="confirm"
          type="password"
          autocomplete="new-password"
          value={fields.confirm}
          onInput={(e) => set({ confirm: value(e) })}
        />
      </label>
      <label class="field">
        <span>5-digit PIN</span>
        <input
          name="pin"
          class="setup-pin"
          type="password"
          inputMode="numeric"
          autocomplete="off"
          maxLength={5}
          value={fields.pin}
          onInput={(e) => set({ pin: value(e) })}
        />
        <small class="field-hint">You will use this to unlock the screen when you step away.</small>
      </label>
    </>
  );
}

interface QuestionsProps {
  list: string[];
  questions: string[];
  answers: string[];
  setQuestion: (i: number, q: string) => void;
  setAnswer: (i: number, a: string) => void;
}

function RecoveryQuestions({ list, questions, answers, setQuestion, setAnswer }: QuestionsProps) {
  return (
    <ol class="setup-questions">
      {questions.map((q, i) => (
        <li key={i}>
          <select class="input" aria-label={`Question ${i + 1}`} value={q} onChange={(e) => setQuestion(i, (e.currentTarget as HTMLSelectElement).value)}>
            {list.map((option) => (
              <option key={option} value={option}>
                {option}
              </option>
            ))}
          </select>
          <input class="input" aria-label={`Answer ${i + 1}`} autocomplete="off" value={answers[i]} onInput={(e) => setAnswer(i, value(e))} />
        </li>
      ))}
    </ol>
  );
}
