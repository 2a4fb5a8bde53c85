// The tip under every field where a person chooses a password of their own (or gives one).
import { Lightbulb } from 'lucide-preact';

export function PasswordTip() {
  return (
    <p class="field-hint password-tip">
      <Lightbulb aria-hidden="true" /> A strong password that is easy to remember: a sentence of your own, with spaces, a dot
      or another sign, and 4 numbers — for example “My dog Rex ate 2 socks in 2019.” Never use a well-known sentence or a birthday.
    </p>
  );
}
