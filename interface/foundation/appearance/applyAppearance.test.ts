import { afterEach, describe, expect, it } from 'vitest';
import { storageKeys, writeLocal } from '../storage';
import { type AppearancePreferences, applyAppearance, readAppearancePreferences } from './applyAppearance';

const defaults: AppearancePreferences = { modePreference: 'system', accent: 'green', uiTheme: 'paper', language: 'zh' };

function rootAttributes(root: HTMLElement) {
  return {
    className: root.className,
    accent: root.getAttribute('data-accent'),
    theme: root.getAttribute('data-ui-theme'),
    palette: root.getAttribute('data-ui-palette'),
    lang: root.getAttribute('lang'),
    language: root.getAttribute('data-language'),
  };
}

afterEach(() => localStorage.clear());

describe('applying the appearance to the root element', () => {
  it.each<[string, Partial<AppearancePreferences>, boolean, ReturnType<typeof rootAttributes>]>([
    ['the defaults on a light system', {}, false,
      { className: 'light', accent: 'green', theme: 'academic', palette: 'paper', lang: 'zh-CN', language: 'zh' }],
    ['the defaults on a dark system', {}, true,
      { className: 'dark', accent: 'green', theme: 'academic', palette: 'paper', lang: 'zh-CN', language: 'zh' }],
    ['light chosen on a dark system', { modePreference: 'light' }, true,
      { className: 'light', accent: 'green', theme: 'academic', palette: 'paper', lang: 'zh-CN', language: 'zh' }],
    ['the liquid theme in English', { uiTheme: 'liquid', accent: 'ink', language: 'en', modePreference: 'dark' }, false,
      { className: 'dark', accent: 'ink', theme: 'liquid', palette: null, lang: 'en', language: 'en' }],
    ['the aurum theme, dark whatever the preference', { uiTheme: 'aurum', modePreference: 'light' }, false,
      { className: 'dark', accent: 'green', theme: 'aurum', palette: null, lang: 'zh-CN', language: 'zh' }],
  ])('%s', (_name, preferences, prefersDark, expected) => {
    const root = document.createElement('html');
    applyAppearance(root, { ...defaults, ...preferences }, prefersDark);
    expect(rootAttributes(root)).toEqual(expected);
  });

  it('drops the paper palette and the other mode class when the choice changes', () => {
    const root = document.createElement('html');
    root.classList.add('desktop');
    applyAppearance(root, { ...defaults, modePreference: 'dark' }, false);
    applyAppearance(root, { ...defaults, modePreference: 'light', uiTheme: 'classic' }, false);
    expect(rootAttributes(root)).toMatchObject({ className: 'desktop light', theme: 'classic', palette: null });
  });

  it('reads the stored preferences, with unknown values falling back', () => {
    writeLocal(storageKeys.mode, 'dark');
    writeLocal(storageKeys.accent, 'purple');
    writeLocal(storageKeys.uiTheme, 'aurum');
    writeLocal(storageKeys.language, 'en');
    expect(readAppearancePreferences()).toEqual({
      modePreference: 'dark',
      accent: 'green',
      uiTheme: 'aurum',
      language: 'en',
    });
  });
});
