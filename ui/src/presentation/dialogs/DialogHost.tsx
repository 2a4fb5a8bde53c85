// The one in-app dialog. Keys while it shows: Enter presses the main button (not while it is
// disabled), Escape cancels (an alert just closes), Tab stays inside the dialog. A click on the
// backdrop cancels a confirm or prompt, but never an alert or a typed confirmation.
import { CircleAlert, CircleCheck, CircleHelp, Info, Lock, TriangleAlert, type LucideIcon } from 'lucide-preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { focusOpener, returnFocus } from '../look/focus';
import { finish, watchDialogs, type DialogAnswer, type ShownDialog } from './queue';
import { renderMessage } from './markup';
import { typedWordMatches, type IconName } from './rules';
import './dialogs.css';

const CLOSE_MS = 140;

const ICONS: Record<IconName, LucideIcon> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  danger: CircleAlert,
  lock: Lock,
  question: CircleHelp,
};

export function DialogHost() {
  const [shown, setShown] = useState<ShownDialog | null>(null);
  useEffect(() => watchDialogs(setShown), []);
  return shown ? <Dialog key={shown.id} shown={shown} /> : null;
}

function Dialog({ shown }: { shown: ShownDialog }) {
  const { id, request: r } = shown;
  const [typed, setTyped] = useState(r.value);
  const [closing, setClosing] = useState(false);
  const previousFocus = useRef<Element | null>(focusOpener());
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const main = useRef<HTMLButtonElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const closed = useRef(false);

  const enabled = r.mustEqual === null || typedWordMatches(typed, r.mustEqual);

  const close = (answer: DialogAnswer) => {
    if (closed.current) return;
    closed.current = true;
    setClosing(true);
    setTimeout(() => {
      returnFocus(previousFocus.current);
      finish(id, answer);
    }, CLOSE_MS);
  };
  const accept = () => {
    if (!enabled) return;
    close(r.kind === 'alert' ? undefined : r.kind === 'confirm' ? true : (field.current?.value ?? typed));
  };
  const cancel = () => close(r.kind === 'alert' ? undefined : r.kind === 'confirm' ? false : null);

  useEffect(() => {
    if (r.kind === 'prompt' && field.current) {
      field.current.focus();
      field.current.select();
    } else if (r.kind === 'confirm' && r.tone === 'danger') {
      cancelButton.current?.focus();
    } else {
      main.current?.focus();
    }
  }, []);

  // Listening on the window (capture) keeps the keys from reaching the screen underneath.
  const keys = useRef<(e: KeyboardEvent) => void>(() => {});
  keys.current = (e: KeyboardEvent) => {
    if (closed.current) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      e.stopPropagation();
      accept();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      cancel();
    } else if (e.key === 'Tab') {
      e.preventDefault();
      e.stopPropagation();
      const stops = [field.current, cancelButton.current, main.current].filter(
        (el): el is HTMLInputElement | HTMLButtonElement => el !== null && !el.disabled,
      );
      if (stops.length === 0) return;
      const at = stops.indexOf(document.activeElement as HTMLInputElement);
      const next = at < 0 ? 0 : (at + (e.shiftKey ? stops.length - 1 : 1)) % stops.length;
      stops[next].focus();
    }
  };
  // Attached before the dialog is painted: a key pressed the moment it shows is never lost.
  useLayoutEffect(() => {
    const listener = (e: KeyboardEvent) => keys.current(e);
    window.addEventListener('keydown', listener, true);
    return () => window.removeEventListener('keydown', listener, true);
  }, []);

  const onBackdrop = (e: MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    if (r.kind !== 'alert' && r.mustEqual === null) cancel();
  };

  const Icon = ICONS[r.icon];
  return (
    <div class={`overlay layer-message mw-dialog-backdrop${closing ? ' closing' : ''}`} onClick={onBackdrop}>
      <div
        ref={box}
        class={`dialog dialog-s mw-dialog tone-${r.tone}`}
        role={r.kind === 'alert' ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby={`mw-dialog-title-${id}`}
        aria-describedby={`mw-dialog-message-${id}`}
        data-kind={r.kind}
      >
        <header class="dialog-head">
          <span class={`dialog-icon mw-dialog-icon icon-${r.icon}`} aria-hidden="true">
            <Icon />
          </span>
          <div>
            <h2 class="dialog-title mw-dialog-title" id={`mw-dialog-title-${id}`}>
              {r.title}
            </h2>
          </div>
        </header>
        <div class="dialog-body mw-dialog-message" id={`mw-dialog-message-${id}`}>
          {renderMessage(r.message)}
        </div>
        {r.kind === 'prompt' && (
          <input
            ref={field}
            class="input mw-dialog-field"
            type="text"
            value={typed}
            placeholder={r.placeholder}
            autocomplete="off"
            spellcheck={false}
            aria-labelledby={`mw-dialog-title-${id}`}
            onInput={(e) => setTyped((e.currentTarget as HTMLInputElement).value)}
          />
        )}
        {r.kind === 'prompt' && r.hint && <p class="field-hint mw-dialog-hint">{renderMessage(r.hint)}</p>}
        <div class="dialog-actions mw-dialog-buttons">
          {r.cancelText !== null && (
            <button ref={cancelButton} type="button" class="btn mw-dialog-cancel" onClick={cancel}>
              {r.cancelText}
            </button>
          )}
          <button
            ref={main}
            type="button"
            class={`btn ${r.tone === 'danger' ? 'btn-danger' : 'btn-primary'} mw-dialog-main`}
            disabled={!enabled}
            onClick={accept}
          >
            {r.confirmText}
          </button>
        </div>
      </div>
    </div>
  );
}
