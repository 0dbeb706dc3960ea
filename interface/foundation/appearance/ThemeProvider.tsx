import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import {
  type Accent,
  type ModePreference,
  readAccent,
  readLocal,
  readModePreference,
  readUiTheme,
  storageKeys,
  type UiTheme,
  writeLocal,
} from '../storage';
import { applyTheme, darkSchemeQuery, displayedMode, type ResolvedMode, systemPrefersDark } from './applyAppearance';

export interface ThemeContextValue {
  /** The mode the page is shown in ("dark" under the aurum theme, whatever the preference). */
  mode: ResolvedMode;
  modePreference: ModePreference;
  accent: Accent;
  uiTheme: UiTheme;
  /** Store the mode preference and apply it (the two names are one operation). */
  setMode: (preference: ModePreference) => void;
  setModePreference: (preference: ModePreference) => void;
  setAccent: (accent: Accent) => void;
  setUiTheme: (theme: UiTheme) => void;
  /** Sets the preference to the opposite of the mode shown now. */
  toggleMode: () => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

/** Follows the system colour-scheme query; false where it is unavailable. */
function useSystemPrefersDark(): boolean {
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return undefined;
    let query: MediaQueryList;
    try {
      query = matchMedia(darkSchemeQuery);
    } catch {
      return undefined;
    }
    const onChange = () => setPrefersDark(query.matches);
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return prefersDark;
}

/**
 * Holds the appearance: mode preference, accent and UI theme, read once from storage, stored on every
 * change and applied to the root element. With the preference "system" the mode follows the system
 * setting as it changes.
 */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [modePreference, setModePreferenceState] = useState(() => readModePreference(readLocal(storageKeys.mode)));
  const [accent, setAccentState] = useState(() => readAccent(readLocal(storageKeys.accent)));
  const [uiTheme, setUiThemeState] = useState(() => readUiTheme(readLocal(storageKeys.uiTheme)));
  const prefersDark = useSystemPrefersDark();
  const mode = displayedMode(modePreference, prefersDark, uiTheme);

  useEffect(() => {
    applyTheme(document.documentElement, { modePreference, accent, uiTheme }, prefersDark);
  }, [modePreference, accent, uiTheme, prefersDark]);

  const setModePreference = useCallback((preference: ModePreference) => {
    writeLocal(storageKeys.mode, preference);
    setModePreferenceState(preference);
  }, []);
  const setAccent = useCallback((next: Accent) => {
    writeLocal(storageKeys.accent, next);
    setAccentState(next);
  }, []);
  const setUiTheme = useCallback((next: UiTheme) => {
    writeLocal(storageKeys.uiTheme, next);
    setUiThemeState(next);
  }, []);
  const toggleMode = useCallback(
    () => setModePreference(mode === 'dark' ? 'light' : 'dark'),
    [mode, setModePreference],
  );

  const value = useMemo<ThemeContextValue>(
    () => ({
      mode,
      modePreference,
      accent,
      uiTheme,
      setMode: setModePreference,
      setModePreference,
      setAccent,
      setUiTheme,
      toggleMode,
    }),
    [mode, modePreference, accent, uiTheme, setModePreference, setAccent, setUiTheme, toggleMode],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (value === null) throw new Error('useTheme must be used within ThemeProvider');
  return value;
}
