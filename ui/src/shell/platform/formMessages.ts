// The program's own form messages instead of the web view's bubbles: a red border and a line
// after the failing field; the first failing field of one attempt takes the focus.
import './formMessages.css';

const ATTEMPT_MS = 400;
let attemptStarted = 0;

function textFor(field: HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement): string {
  const v = field.validity;
  const input = field instanceof HTMLInputElement ? field : null;
  if (v.valueMissing) {
    if (input?.type === 'checkbox') return 'Please tick this box to go on.';
    if (field instanceof HTMLSelectElement || input?.type === 'radio') return 'Please choose one.';
    return 'Please fill in this field.';
  }
  if (v.typeMismatch && input?.type === 'email') return 'Please type a valid email address (name@example.com).';
  if (v.typeMismatch || v.badInput) return 'Please check what you typed here.';
  if (v.tooShort) return `Too short: at least ${input?.minLength ?? ''} characters.`;
  if (v.tooLong) return `Too long: at most ${input?.maxLength ?? ''} characters.`;
  if (v.rangeUnderflow) return `The smallest value here is ${input?.min ?? ''}.`;
  if (v.rangeOverflow) return `The biggest value here is ${input?.max ?? ''}.`;
  if (v.patternMismatch) return field.title || 'Please check what you typed here.';
  return 'Please check this field.';
}

/** Where the message goes: after the label of a tick box, after a password field's wrapper. */
function anchorOf(field: HTMLElement): Element {
  if (field instanceof HTMLInputElement && field.type === 'checkbox') return field.closest('label') ?? field;
  if (field instanceof HTMLInputElement && field.type === 'password') return field.closest('.password-wrap, .pw-wrap') ?? field;
  return field;
}

function clear(field: HTMLElement): void {
  field.classList.remove('field-invalid');
  const next = anchorOf(field).nextElementSibling;
  if (next?.classList.contains('field-message')) next.remove();
}

document.addEventListener(
  'invalid',
  (e) => {
    const field = e.target as HTMLInputElement;
    e.preventDefault();
    clear(field);
    field.classList.add('field-invalid');
    const msg = document.createElement('div');
    msg.className = 'field-message';
    msg.setAttribute('role', 'alert');
    msg.textContent = `⚠️ ${textFor(field)}`;
    anchorOf(field).after(msg);
    const now = Date.now();
    if (now - attemptStarted > ATTEMPT_MS) {
      attemptStarted = now;
      field.focus();
      field.scrollIntoView({ block: 'center' });
    }
    const done = () => {
      if (field.validity.valid) {
        clear(field);
        field.removeEventListener('input', done);
        field.removeEventListener('change', done);
      }
    };
    field.addEventListener('input', done);
    field.addEventListener('change', done);
  },
  true,
);
