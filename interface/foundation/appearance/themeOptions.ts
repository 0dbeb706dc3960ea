// What the appearance choices are called and look like. Labels are Chinese interface texts; their English
// comes from the translation table like every other text.

import type { Accent, ModePreference, UiTheme } from '../storage';

export interface UiThemeOption {
  value: UiTheme;
  label: string;
  description: string;
  /** Three colours of the card's preview: page, panel and accent. */
  preview: readonly [string, string, string];
  /** A note shown where the accent choice does not apply to this theme; none when it does. */
  ownAccentNote?: string;
  /** Whether the theme is dark in either mode. */
  alwaysDark?: boolean;
}

export const uiThemeOptions: readonly UiThemeOption[] = Object.freeze([
  {
    value: 'paper',
    label: '学术经典',
    description: '暖纸底色、墨色文字与酒红点缀，分栏清晰',
    preview: ['#f4eee2', '#fffcf5', '#7d2033'],
    ownAccentNote: '学术经典使用专属酒红',
  },
  {
    value: 'classic',
    label: '经典主题',
    description: '熟悉、清晰、稳重',
    preview: ['#f4f6f5', '#ffffff', '#167c5b'],
  },
  {
    value: 'liquid',
    label: '液态玻璃',
    description: '通透玻璃、轻盈控件与专注阅读',
    preview: ['#dfe8f6', 'rgba(255,255,255,0.7)', '#2f7bff'],
  },
  {
    value: 'aurum',
    label: '曜金藏书',
    description: '曜石黑与香槟金',
    preview: ['#0c0b09', '#15130f', '#c9a86a'],
    ownAccentNote: '曜金藏书专属配色',
    alwaysDark: true,
  },
]);

export interface AccentOption {
  value: Accent;
  colour: string;
  label: string;
}

export const accentOptions: readonly AccentOption[] = Object.freeze([
  { value: 'blue', colour: '#007aff', label: '系统蓝 #007aff' },
  { value: 'green', colour: '#167c5b', label: '默认绿色' },
  { value: 'amber', colour: '#ffcb77', label: '暖杏黄 #ffcb77' },
  { value: 'coral', colour: '#fe6d73', label: '珊瑚红 #fe6d73' },
  { value: 'violet', colour: '#706993', label: '雾紫色 #706993' },
  { value: 'ink', colour: '#22333b', label: '墨蓝色 #22333b' },
]);

export interface ModeOption {
  value: ModePreference;
  label: string;
  icon: 'sun' | 'moon' | 'settings';
}

export const modeOptions: readonly ModeOption[] = Object.freeze([
  { value: 'light', label: '浅色', icon: 'sun' },
  { value: 'system', label: '跟随系统', icon: 'settings' },
  { value: 'dark', label: '深色', icon: 'moon' },
]);

export function uiThemeOption(value: UiTheme): UiThemeOption {
  return uiThemeOptions.find((option) => option.value === value) ?? (uiThemeOptions[0] as UiThemeOption);
}
