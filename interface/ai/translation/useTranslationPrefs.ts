// The stored view preferences of translations: text size, side-by-side or stacked instant translation,
// and whether the source passage is hidden. Each change is stored at once.
import { useCallback, useState } from 'react';
import { readLocal, readTranslationLayout, readTranslationSourceHidden, storageKeys, writeLocal } from '../../foundation/storage';
import { useStoredFontScale } from '../FontScaleControl';

export type TranslationLayout = 'split' | 'stack';

export interface TranslationPrefs {
  fontScale: number;
  setFontScale: (value: number) => void;
  layout: TranslationLayout;
  setLayout: (layout: TranslationLayout) => void;
  sourceHidden: boolean;
  setSourceHidden: (hidden: boolean) => void;
}

export function useTranslationPrefs(): TranslationPrefs {
  const [fontScale, setFontScale] = useStoredFontScale(storageKeys.translationFontScale);
  const [layout, setLayoutState] = useState(() => readTranslationLayout(readLocal(storageKeys.translationLayout)));
  const [sourceHidden, setHiddenState] = useState(() => readTranslationSourceHidden(readLocal(storageKeys.translationSourceHidden)));
  const setLayout = useCallback((next: TranslationLayout) => {
    setLayoutState(next);
    writeLocal(storageKeys.translationLayout, next);
  }, []);
  const setSourceHidden = useCallback((hidden: boolean) => {
    setHiddenState(hidden);
    writeLocal(storageKeys.translationSourceHidden, hidden ? 'true' : 'false');
  }, []);
  return { fontScale, setFontScale, layout, setLayout, sourceHidden, setSourceHidden };
}
