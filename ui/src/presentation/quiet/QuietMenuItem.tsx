// The account-menu item right after "Theme": "Quiet mode: ON" or "Quiet mode: off".
import { quietLabel, toggleQuietMode, useQuietMode } from './quiet';

export function QuietMenuItem({ class: className = 'btn' }: { class?: string }) {
  const on = useQuietMode();
  return (
    <button type="button" id="quiet-menu-item" class={className} aria-pressed={on} onClick={() => void toggleQuietMode()}>
      <span aria-hidden="true">{on ? '🔇' : '🔈'}</span> {quietLabel(on)}
    </button>
  );
}
