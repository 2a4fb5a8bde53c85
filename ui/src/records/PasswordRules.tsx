// The password rules, ticked off live while the password is typed.
import { useEffect, useRef, useState } from 'preact/hooks';
import { passwordChecklist, type PasswordChecklist } from './setupApi';

export function PasswordRules({ password, email }: { password: string; email: string }) {
  const [list, setList] = useState<PasswordChecklist | null>(null);
  const asked = useRef(0);

  useEffect(() => {
    // Only the answer for the latest text is shown; earlier ones arrive late and are dropped.
    const ask = ++asked.current;
    passwordChecklist(password, email)
      .then((l) => ask === asked.current && setList(l))
      .catch((e: unknown) => console.error('[setup] the password rules could not be checked', e));
  }, [password, email]);

  if (!list) return null;
  return (
    <ul class="password-rules" aria-label="Password rules">
      {list.checks.map((c) => (
        <li key={c.label} class={c.ok ? 'met' : undefined}>
          <span aria-hidden="true">{c.ok ? '✓' : '○'}</span> {c.label}
        </li>
      ))}
    </ul>
  );
}
