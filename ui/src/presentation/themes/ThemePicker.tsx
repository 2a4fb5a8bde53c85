// The theme dialog: one card per theme with a small drawn preview. Tapping a card shows that
// theme at once; "Use this theme" stores it; Cancel, the close button, Escape or a click beside
// the dialog put back the theme that was on before.
import { X } from 'lucide-preact';
import { render } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { appAlert } from '../dialogs';
import { focusOpener, returnFocus } from '../look/focus';
import { applyTheme } from './apply';
import { EXEMPT_ATTRIBUTE } from './directColors';
import { getAppTheme, setAppTheme } from './stored';
import { THEMES, type Theme, type ThemeId } from './table';
import './picker.css';

let open: Promise<ThemeId | null> | null = null;

/** Answers the theme chosen, or null when the dialog was cancelled. */
export function openThemePicker(): Promise<ThemeId | null> {
  open ??= new Promise<ThemeId | null>((resolve) => {
    const host = document.createElement('div');
    host.id = 'theme-picker-host';
    const opener = focusOpener();
    document.body.appendChild(host);
    const close = (answer: ThemeId | null) => {
      render(null, host);
      host.remove();
      open = null;
      returnFocus(opener);
      resolve(answer);
    };
    render(<ThemePicker before={getAppTheme()} close={close} />, host);
  });
  return open;
}

function ThemePicker({ before, close }: { before: ThemeId; close: (answer: ThemeId | null) => void }) {
  const [selected, setSelected] = useState<ThemeId>(before);
  const [saving, setSaving] = useState(false);
  const grid = useRef<HTMLDivElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const pressedOnBackdrop = useRef(false);

  const cancel = () => {
    applyTheme(before);
    close(null);
  };

  const choose = (id: ThemeId) => {
    setSelected(id);
    applyTheme(id);
  };

  const use = async () => {
    setSaving(true);
    try {
      const answer = await setAppTheme(selected);
      if (!answer.ok) throw new Error(answer.message ?? 'The theme could not be saved.');
      close(selected);
    } catch (e) {
      applyTheme(before);
      setSaving(false);
      await appAlert(`The theme could not be saved: ${e instanceof Error ? e.message : String(e)}`, { tone: 'warning' });
    }
  };

  useEffect(() => {
    grid.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }, []);

  useEffect(() => {
    const keys = (e: KeyboardEvent) => {
      // A message shown over the dialog answers its own keys.
      if (document.querySelector('.mw-dialog')) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        cancel();
      } else if (e.key === 'Tab') {
        // The focus stays inside the dialog, wrapping round.
        const stops = Array.from(dialog.current?.querySelectorAll<HTMLElement>('button:not(:disabled):not([tabindex="-1"])') ?? []);
        const at = stops.indexOf(document.activeElement as HTMLElement);
        if (!stops.length) return;
        e.preventDefault();
        stops[(at + (e.shiftKey ? -1 : 1) + stops.length) % stops.length].focus();
      }
    };
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  });

  // The cards are one group of radios: one Tab stop (the chosen card); the arrow keys move the
  // choice round the group, Home and End to its ends.
  const arrows = (e: KeyboardEvent) => {
    const at = THEMES.findIndex((t) => t.id === selected);
    const step: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    let next: number;
    if (e.key in step) next = (at + step[e.key] + THEMES.length) % THEMES.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = THEMES.length - 1;
    else return;
    e.preventDefault();
    choose(THEMES[next].id);
    grid.current?.querySelector<HTMLElement>(`[data-theme-id="${THEMES[next].id}"]`)?.focus();
  };

  return (
    <div
      class="overlay layer-picker theme-picker-backdrop"
      onMouseDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressedOnBackdrop.current && !saving) cancel();
      }}
    >
      <div class="dialog dialog-l theme-picker" role="dialog" aria-modal="true" aria-labelledby="theme-picker-title" ref={dialog}>
        <header class="dialog-head">
          <div>
            <h2 class="dialog-title" id="theme-picker-title">
              🎨 Theme
            </h2>
            <p class="dialog-subtitle">Pick a look for this device. You can see it straight away; therapy screens keep the same layout.</p>
          </div>
          <button type="button" class="btn btn-quiet btn-icon dialog-close theme-picker-close" aria-label="Close" disabled={saving} onClick={cancel}>
            <X />
          </button>
        </header>
        <div class="theme-grid" role="radiogroup" aria-label="Themes" ref={grid} onKeyDown={arrows}>
          {THEMES.map((t) => (
            <button
              type="button"
              role="radio"
              key={t.id}
              data-theme-id={t.id}
              aria-checked={selected === t.id}
              tabIndex={selected === t.id ? 0 : -1}
              class={`theme-card${selected === t.id ? ' selected' : ''}`}
              disabled={saving}
              onClick={() => choose(t.id)}
            >
              <ThemePreview theme={t} />
              <strong class="theme-card-name">{t.name}</strong>
              <span class="theme-card-note">{t.note}</span>
            </button>
          ))}
        </div>
        <footer class="dialog-actions">
          <button type="button" class="btn theme-picker-cancel" disabled={saving} onClick={cancel}>
            Cancel
          </button>
          <button type="button" class="btn btn-primary theme-picker-use" disabled={saving} onClick={() => void use()}>
            Use this theme
          </button>
        </footer>
      </div>
    </div>
  );
}

// A window in miniature: side bar with an active item, the page with a card, lines and a button.
// It shows the theme's own colours whatever theme is on, so it is exempt from recolouring.
function ThemePreview({ theme }: { theme: Theme }) {
  const dark = theme.kind === 'dark';
  const darkSidebar = theme.kind !== 'light';
  const card = dark ? mix(theme.background, '#ffffff', 0.06) : '#ffffff';
  const sidebarInk = darkSidebar ? 'rgba(255, 255, 255, 0.28)' : theme.line;
  return (
    <span class="theme-preview" aria-hidden="true" {...{ [EXEMPT_ATTRIBUTE]: '' }} style={{ background: theme.background, borderColor: theme.line }}>
      <span class="theme-preview-side" style={{ background: theme.sidebar, borderRightColor: theme.line }}>
        <span class="theme-preview-item" style={{ background: theme.accent }} />
        <span class="theme-preview-item" style={{ background: sidebarInk }} />
        <span class="theme-preview-item" style={{ background: sidebarInk }} />
      </span>
      <span class="theme-preview-page">
        <span class="theme-preview-card" style={{ background: card, borderColor: theme.line }}>
          <span class="theme-preview-line" style={{ background: theme.line }} />
          <span class="theme-preview-line short" style={{ background: theme.line }} />
          <span class="theme-preview-button" style={{ background: theme.accent }} />
        </span>
      </span>
    </span>
  );
}

function mix(a: string, b: string, share: number): string {
  const channels = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const [x, y] = [channels(a), channels(b)];
  return `rgb(${x.map((v, i) => Math.round(v + (y[i] - v) * share)).join(', ')})`;
}
