// Appearance: mode, accent and UI theme, their provider and hook, and the controls that change them.
// The colour tokens live in themes.css, which the shell stylesheet imports.
export {
  applyAppearance,
  applyLanguage,
  applyTheme,
  displayedMode,
  readAppearancePreferences,
  resolveMode,
  type ResolvedMode,
  systemPrefersDark,
} from './applyAppearance';
export { ThemeDialog, type ThemeDialogProps } from './ThemeDialog';
export { accentOptions, modeOptions, uiThemeOptions } from './themeOptions';
export { ThemeProvider, type ThemeContextValue, useTheme } from './ThemeProvider';
export { ThemeSwitcher } from './ThemeSwitcher';
