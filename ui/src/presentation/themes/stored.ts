// The device's stored theme: read by the host into the start document, kept by the core under
// vorta_theme. Changing it goes through the core, which writes change_theme when it changed.
import { invoke } from '../../bridge/invoke';
import { applyTheme } from './apply';
import { DEFAULT_THEME, themeById, themeOrDefault, type ThemeId } from './table';

let stored: ThemeId = themeOrDefault(document.documentElement.dataset.theme).id;

/** The device's stored theme id. */
export function getAppTheme(): ThemeId {
  return stored;
}

export interface SetThemeAnswer {
  ok: boolean;
  message?: string;
  theme?: ThemeId;
  changed?: boolean;
}

/** Stores the theme and applies it. */
export async function setAppTheme(id: ThemeId): Promise<SetThemeAnswer> {
  const answer = await invoke<SetThemeAnswer>('setAppTheme', { id });
  if (answer.ok && answer.theme) {
    stored = answer.theme;
    applyTheme(stored);
  }
  return answer;
}

/** Applies the stored theme; a page served without it (the development server) asks the core. */
export function startThemes(): void {
  applyTheme(stored);
  invoke<string>('getAppTheme')
    .then((id) => {
      const theme = themeById(id)?.id ?? DEFAULT_THEME;
      if (theme === stored) return;
      stored = theme;
      applyTheme(theme);
    })
    .catch((e: unknown) => console.error('[themes] the stored theme could not be read', e));
}
