// A parent or guardian makes their own account and family home workspace, and is signed in at
// once.
import { useEffect, useRef, useState } from 'preact/hooks';
import { boot } from '../shell/boot';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { parentSignup } from './setupApi';
import { showCredentialsSoon } from './setupFinish';
import { PasswordTip } from './PasswordTip';

const EMPTY = { name: '', email: '', password: '', confirm: '' };

export function ParentSignup() {
  const [fields, setFields] = useState(EMPTY);
  const { busy, status, say, run } = useSubmit();
  const form = useRef<HTMLFormElement>(null);
  // The form opens ready for typing, as the set-up form and the sign-in do.
  useEffect(() => form.current?.querySelector<HTMLInputElement>('input')?.focus(), []);

  const submit = () =>
    run(async () => {
      const made = await parentSignup(fields);
      if (!made.ok || !made.credentials) return say(made.message ?? '');
      setFields(EMPTY);
      await boot();
      showCredentialsSoon(made.credentials);
    });

  const field = (name: keyof typeof EMPTY, label: string, type: string, autocomplete: string) => (
    <label class="field">
      <span>{label}</span>
      <input
        class="input"
        name={name}
        type={type}
        autocomplete={autocomplete}
        value={fields[name]}
        onInput={(e) => setFields((f) => ({ ...f, [name]: (e.currentTarget as HTMLInputElement).value }))}
      />
    </label>
  );

  return (
    <div class="start-panel">
      <form
        ref={form}
        class="card start-card"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p class="start-brand">Merrowind</p>
        <h1>Create your family account</h1>
        <p class="start-lead">For home practice with your own child. Your password locks your child's records.</p>
        <fieldset class="plain-fieldset">
          {field('name', 'Your name', 'text', 'name')}
          {field('email', 'Email', 'email', 'email')}
          {field('password', 'Password', 'password', 'new-password')}
          <PasswordTip />
          {field('confirm', 'Confirm password', 'password', 'new-password')}
        </fieldset>
        <StatusLine status={status} />
        <button type="submit" class="btn btn-primary setup-submit" disabled={busy}>
          Create Account
        </button>
        <p class="start-foot">
          Already have an account?{' '}
          <button type="button" class="link" onClick={() => void boot()}>
            Sign in →
          </button>
        </p>
      </form>
    </div>
  );
}
