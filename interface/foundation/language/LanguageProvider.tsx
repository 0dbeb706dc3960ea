import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import { applyLanguage } from '../appearance/applyAppearance';
import { type Language, readLanguage, readLocal, storageKeys, writeLocal } from '../storage';
import { startLiveTranslation } from './liveTranslation';
import { translateText } from './translateText';

export interface LanguageContextValue {
  language: Language;
  /** Stores the language and shows the page in it. */
  setLanguage: (language: Language) => void;
  toggleLanguage: () => void;
  /** The English rendering of `text` while English is chosen; the text unchanged in Chinese. */
  t: (text: string) => string;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

/**
 * Holds the interface language. The stored choice is read once; the root element's lang and
 * data-language follow it, and the live page is translated (or restored) whenever it changes.
 */
export function LanguageProvider({ children }: { children: ReactNode }) {
  const [language, setLanguageState] = useState<Language>(() => readLanguage(readLocal(storageKeys.language)));

  const setLanguage = useCallback((next: Language) => {
    writeLocal(storageKeys.language, next);
    setLanguageState(next);
  }, []);

  const toggleLanguage = useCallback(() => {
    setLanguageState((current) => {
      const next = current === 'en' ? 'zh' : 'en';
      writeLocal(storageKeys.language, next);
      return next;
    });
  }, []);

  useEffect(() => {
    applyLanguage(document.documentElement, language);
    return startLiveTranslation(document, language);
  }, [language]);

  const t = useCallback((text: string) => (language === 'en' ? translateText(text) : text), [language]);

  const value = useMemo(
    () => ({ language, setLanguage, toggleLanguage, t }),
    [language, setLanguage, toggleLanguage, t],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (value === null) throw new Error('useLanguage must be used inside LanguageProvider');
  return value;
}
