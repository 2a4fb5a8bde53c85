// "Forgot your password?": the three ways back in, one tab each. Every way resets the password
// and opens the locked client data again for the new one; nobody else's password is needed.
import { useState } from 'preact/hooks';
import { PasswordRules } from '../records/PasswordRules';
import { PasswordTip } from '../records/PasswordTip';
import { showPanel } from '../shell/panels';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import type { Reply } from './authApi';
import { recoverWithAnswers, recoverWithCode, resetAdminWithOwnerKey, showSecurityQuestions } from './recoveryApi';
import { showSignIn } from './signInEmail';
import './security.css';

// The success line stays readable before the sign-in panel comes back.
const BACK_AFTER_MS = 900;

type Way = 'code' | 'questions' | 'owner';

const TABS: { way: Way; label: string }[] = [
  { way: 'code', label: 'My recovery code' },
  { way: 'questions', label: 'Security questions' },
  { way: 'owner', label: 'Owner Recovery Key' },
];

const NOTES: Record<Way, string> = {
  code: 'Your recovery code: the code shown once when the account was made (XXXX-XXXX-XXXX-XXXX). You saved or printed it.',
  questions:
    'Your security questions: the app asks 3 of the 7 questions you answered at setup. Capital letters and dots do not matter.',
  owner:
    'The Owner Recovery Key: the key of the clinic or practice owner (VORTA-XXXX-…), made at the first set-up. It opens an administrator account.',
};

export function RecoverPanel() {
  const [way, setWay] = useState<Way>('code');
  return (
    <div class="start-panel">
      <div class="start-card recover-card">
        <p class="start-brand">Merrowind</p>
        <h1>Reset your password</h1>
        <div class="recover-tabs" role="tablist" aria-label="Ways back in">
          {TABS.map((t) => (
            <button
              type="button"
              role="tab"
              key={t.way}
              id={`recover-tab-${t.way}`}
              aria-selected={way === t.way}
              aria-controls="recover-tabpanel"
              class={`recover-tab${way === t.way ? ' active' : ''}`}
              onClick={() => setWay(t.way)}
              onKeyDown={(e) => {
                if (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft') return;
                const at = TABS.findIndex((x) => x.way === way);
                const next = TABS[(at + (e.key === 'ArrowRight' ? 1 : TABS.length - 1)) % TABS.length];
                setWay(next.way);
                document.getElementById(`recover-tab-${next.way}`)?.focus();
              }}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div id="recover-tabpanel" role="tabpanel" aria-labelledby={`recover-tab-${way}`}>
          <p class="recover-note">{NOTES[way]}</p>
          {way === 'code' && <CodeForm />}
          {way === 'questions' && <QuestionsForm />}
          {way === 'owner' && <OwnerForm />}
        </div>
        <p class="recover-privacy">
          🔒 The client data is locked with your password, as the privacy law (PHIPA) asks. These three ways are the only
          way back in.
        </p>
        <p class="start-foot">
          <button type="button" class="link" onClick={() => showPanel('login-screen')}>
            ← Back to sign in
          </button>
        </p>
      </div>
    </div>
  );
}

function Field(props: {
  label: string;
  name: string;
  value: string;
  set: (v: string) => void;
  type?: string;
  autocomplete?: string;
  placeholder?: string;
}) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        name={props.name}
        type={props.type ?? 'text'}
        autocomplete={props.autocomplete ?? 'off'}
        placeholder={props.placeholder}
        value={props.value}
        onInput={(e) => props.set((e.currentTarget as HTMLInputElement).value)}
      />
    </label>
  );
}

/** The new password twice, with the tip and the live checklist. */
function NewPassword(props: { email: string; password: string; setPassword: (v: string) => void; confirm: string; setConfirm: (v: string) => void }) {
  return (
    <>
      <Field label="New password" name="password" type="password" autocomplete="new-password" value={props.password} set={props.setPassword} />
      <PasswordTip />
      <PasswordRules password={props.password} email={props.email} />
      <Field label="Confirm new password" name="confirm" type="password" autocomplete="new-password" value={props.confirm} set={props.setConfirm} />
    </>
  );
}

/** Sends a form; on success the sign-in panel follows with the e-mail filled in. */
function useRecovery() {
  const submit = useSubmit();
  const send = (email: string, ask: () => Promise<Reply>) =>
    submit.run(async () => {
      const answer = await ask();
      if (!answer.ok) return submit.say(answer.message ?? '');
      submit.say(answer.message ?? '', true);
      await new Promise((r) => setTimeout(r, BACK_AFTER_MS));
      showSignIn(email);
    });
  return { ...submit, send };
}

function CodeForm() {
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, status, send } = useRecovery();
  return (
    <form
      id="recover-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void send(email, () => recoverWithCode(email, code, password, confirm));
      }}
    >
      <Field label="Email" name="email" type="email" autocomplete="username" value={email} set={setEmail} />
      <Field label="Recovery code" name="code" placeholder="XXXX-XXXX-XXXX-XXXX" value={code} set={setCode} />
      <NewPassword email={email} password={password} setPassword={setPassword} confirm={confirm} setConfirm={setConfirm} />
      <StatusLine status={status} />
      <button type="submit" class="btn btn-primary setup-submit" disabled={busy} aria-busy={busy}>
        Reset Password
      </button>
    </form>
  );
}

function QuestionsForm() {
  const [email, setEmail] = useState('');
  const [drawn, setDrawn] = useState<{ combination: string; questions: string[] } | null>(null);
  const [answers, setAnswers] = useState(['', '', '']);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, status, say, run, send } = useRecovery();

  const showQuestions = () =>
    run(async () => {
      const draw = await showSecurityQuestions(email);
      if (!draw.ok) return say(draw.message);
      setDrawn({ combination: draw.combination, questions: draw.questions });
      setAnswers(['', '', '']);
    });

  return (
    <form
      id="sq-recover-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        if (!drawn) return void showQuestions();
        void send(email, () => recoverWithAnswers(email, drawn.combination, answers, password, confirm));
      }}
    >
      <Field
        label="Email"
        name="email"
        type="email"
        autocomplete="username"
        value={email}
        set={(v) => {
          setEmail(v);
          setDrawn(null); // another e-mail has other questions
        }}
      />
      {!drawn && (
        <button type="button" class="btn recover-show" disabled={busy} onClick={() => void showQuestions()}>
          Show my questions
        </button>
      )}
      {drawn && (
        <>
          <p class="recover-ask">Answer these 3 questions (capital letters do not matter).</p>
          {drawn.questions.map((q, i) => (
            <Field
              key={`${drawn.combination}-${i}`}
              label={q}
              name={`answer${i + 1}`}
              value={answers[i]}
              set={(v) => setAnswers(answers.map((a, j) => (j === i ? v : a)))}
            />
          ))}
          <NewPassword email={email} password={password} setPassword={setPassword} confirm={confirm} setConfirm={setConfirm} />
        </>
      )}
      <StatusLine status={status} />
      {drawn && (
        <button type="submit" class="btn btn-primary setup-submit" disabled={busy} aria-busy={busy}>
          Reset Password
        </button>
      )}
    </form>
  );
}

function OwnerForm() {
  const [key, setKey] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, status, send } = useRecovery();
  return (
    <form
      id="owner-recover-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void send(email, () => resetAdminWithOwnerKey(key, email, password, confirm));
      }}
    >
      <Field label="Owner Recovery Key" name="key" placeholder="VORTA-XXXX-XXXX-XXXX-XXXX-XXXX" value={key} set={setKey} />
      <Field label="Email of an administrator account" name="email" type="email" autocomplete="username" value={email} set={setEmail} />
      <NewPassword email={email} password={password} setPassword={setPassword} confirm={confirm} setConfirm={setConfirm} />
      <StatusLine status={status} />
      <button type="submit" class="btn btn-primary setup-submit" disabled={busy} aria-busy={busy}>
        Reset Administrator Password
      </button>
    </form>
  );
}
