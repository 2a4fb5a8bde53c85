// The account menu's first item, "Theme": opens the theme dialog.
import { Palette } from 'lucide-preact';
import { openThemePicker } from './ThemePicker';

export function ThemeMenuItem({ class: className = 'btn' }: { class?: string }) {
  return (
    <button type="button" id="theme-menu-item" class={className} onClick={() => void openThemePicker()}>
      <Palette aria-hidden="true" />
      Theme
    </button>
  );
}
