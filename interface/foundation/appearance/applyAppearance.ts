// The stored appearance and language, applied to the root element before anything renders, so the first
// frame already has the user's colours. Stylesheets key off what is set here:
//   class "light" | "dark"            the resolved mode
//   data-accent                       the accent colour
//   data-ui-theme, data-ui-palette    the UI theme ("paper" is the academic theme on its paper palette)
//   lang, data-language               the interface language

import {
  type Accent,
  type Language,
  type ModePreference,
  type UiTheme,
  readAccent,
  readLanguage,
  readLocal,
  readModePreference,
  readUiTheme,
  storageKeys,
} from '../storage';

export type ResolvedMode = 'light' | 'dark';

export interface AppearancePreferences {
  modePreference: ModePreference;
  accent: Accent;
  uiTheme: UiTheme;
  language: Language;
}

/** The stored preferences; unknown or unreadable values give the defaults. */
export function readAppearancePreferences(): AppearancePreferences {
  return {
    modePreference: readModePreference(readLocal(storageKeys.mode)),
    accent: readAccent(readLocal(storageKeys.accent)),
    uiTheme: readUiTheme(readLocal(storageKeys.uiTheme)),
    language: readLanguage(readLocal(storageKeys.language)),
  };
}

export const darkSchemeQuery = '(prefers-color-scheme: dark)';

/** Whether the system asks for dark colours; false where the query is unavailable. */
export function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === 'function' && matchMedia(darkSchemeQuery).matches;
  } catch {
    return false;
  }
}

export function resolveMode(preference: ModePreference, prefersDark: boolean): ResolvedMode {
  if (preference === 'system') return prefersDark ? 'dark' : 'light';
  return preference;
}

/** The mode the page is shown in: the resolved preference, except that the aurum theme is always dark. */
export function displayedMode(preference: ModePreference, prefersDark: boolean, uiTheme: UiTheme): ResolvedMode {
  return uiTheme === 'aurum' ? 'dark' : resolveMode(preference, prefersDark);
}

export type ThemePreferences = Omit<AppearancePreferences, 'language'>;

/** The mode class, accent and UI theme attributes. */
export function applyTheme(root: HTMLElement, preferences: ThemePreferences, prefersDark: boolean): void {
  const mode = displayedMode(preferences.modePreference, prefersDark, preferences.uiTheme);
  root.classList.toggle('dark', mode === 'dark');
  root.classList.toggle('light', mode === 'light');
  root.dataset.accent = preferences.accent;
  if (preferences.uiTheme === 'paper') {
    root.dataset.uiTheme = 'academic';
    root.dataset.uiPalette = 'paper';
  } else {
    root.dataset.uiTheme = preferences.uiTheme;
    delete root.dataset.uiPalette;
  }
}

/** The document language attributes. */
export function applyLanguage(root: HTMLElement, language: Language): void {
  root.lang = language === 'en' ? 'en' : 'zh-CN';
  root.dataset.language = language;
}

export function applyAppearance(root: HTMLElement, preferences: AppearancePreferences, prefersDark: boolean): void {
  applyTheme(root, preferences, prefersDark);
  applyLanguage(root, preferences.language);
}
