// The interface language: the provider and its hook, the switcher, and the zh→en translation of texts
// and of the live page.
export { LanguageProvider, type LanguageContextValue, useLanguage } from './LanguageProvider';
export { LanguageSwitcher, type LanguageSwitcherProps } from './LanguageSwitcher';
export { excludedSelector, restoreTree, startLiveTranslation, translateTree } from './liveTranslation';
export { createTranslator, hasChinese, normaliseText, translateText, translationTable } from './translateText';
