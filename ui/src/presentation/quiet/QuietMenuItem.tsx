// The account-menu item right after "Theme": "Quiet mode: ON" or "Quiet mode: off".
import { Volume2, VolumeX } from 'lucide-preact';
import { quietLabel, toggleQuietMode, useQuietMode } from './quiet';

export function QuietMenuItem({ class: className = 'btn' }: { class?: string }) {
  const on = useQuietMode();
  return (
    <button type="button" id="quiet-menu-item" class={className} aria-pressed={on} onClick={() => void toggleQuietMode()}>
      {on ? <VolumeX aria-hidden="true" /> : <Volume2 aria-hidden="true" />}
      {quietLabel(on)}
    </button>
  );
}
