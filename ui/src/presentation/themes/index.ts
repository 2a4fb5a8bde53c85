// Colour themes: the device's choice among ten looks, applied before any panel is drawn.
import { openThemePicker } from './ThemePicker';
import { getAppTheme, setAppTheme, startThemes } from './stored';
import './themes.css';

export { openThemePicker } from './ThemePicker';
export { ThemeMenuItem } from './ThemeMenuItem';
export { getAppTheme, setAppTheme, type SetThemeAnswer } from './stored';
export { THEMES, themeById, type Theme, type ThemeId } from './table';
export { EXEMPT_ATTRIBUTE } from './directColors';

declare global {
  interface Window {
    getAppTheme: typeof getAppTheme;
    setAppTheme: typeof setAppTheme;
    openThemePicker: typeof openThemePicker;
  }
}

Object.assign(window, { getAppTheme, setAppTheme, openThemePicker });
startThemes();
