// Sheets: the shell's own overlays for small forms and one-time notes (new workspace, coverage,
// the Owner Recovery Key …). A sheet lies under the in-app dialog, so a question asked from a
// sheet shows on top of it. `openSheet` answers when the sheet closes.
import { X } from 'lucide-preact';
import { render, type ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { focusOpener, returnFocus } from '../presentation/look/focus';

export function openSheet<T = void>(content: (close: (answer?: T) => void) => ComponentChildren): Promise<T | undefined> {
  return new Promise((resolve) => {
    const host = document.createElement('div');
    const opener = focusOpener();
    document.body.appendChild(host);
    let open = true;
    const close = (answer?: T) => {
      if (!open) return;
      open = false;
      render(null, host);
      host.remove();
      returnFocus(opener);
      resolve(answer);
    };
    render(<>{content(close)}</>, host);
  });
}

interface SheetProps {
  id: string;
  title: string;
  subtitle?: string;
  /** Escape and the × button call it; a sheet without it must be answered with its own button.
   *  A click beside the sheet does nothing, so a half-filled form is not lost by a stray click. */
  onDismiss?: () => void;
  tone?: 'plain' | 'keep' | 'danger';
  /** The dialog family's width: forms are 'm', grids and long lists 'l'. */
  size?: 's' | 'm' | 'l';
  children: ComponentChildren;
}

export function Sheet({ id, title, subtitle, onDismiss, tone = 'plain', size = 'm', children }: SheetProps) {
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const first = box.current?.querySelector<HTMLElement>('input, select, textarea, button:not(.sheet-close)');
    first?.focus();
  }, []);

  useEffect(() => {
    if (!onDismiss) return;
    // The in-app dialog catches its keys first, so Escape in a question asked from here stays there.
    const keys = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onDismiss();
      }
    };
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  }, [onDismiss]);

  // Tab and Shift-Tab go round inside the sheet, never to the page underneath.
  const keepFocusInside = (e: KeyboardEvent) => {
    if (e.key !== 'Tab' || !box.current) return;
    const stops = [...box.current.querySelectorAll<HTMLElement>('input, select, textarea, button, a[href]')].filter(
      (el) => !el.matches(':disabled') && el.offsetParent !== null,
    );
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div class="overlay sheet-backdrop">
      <div
        id={id}
        ref={box}
        class={`dialog dialog-${size} sheet tone-${tone}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        onKeyDown={keepFocusInside}
      >
        <header class="dialog-head sheet-head">
          <div>
            <h2 class="dialog-title" id={`${id}-title`}>
              {title}
            </h2>
            {subtitle && <p class="dialog-subtitle sheet-subtitle">{subtitle}</p>}
          </div>
          {onDismiss && (
            <button type="button" class="btn btn-quiet btn-icon dialog-close sheet-close" aria-label="Close" onClick={onDismiss}>
              <X />
            </button>
          )}
        </header>
        {children}
      </div>
    </div>
  );
}
