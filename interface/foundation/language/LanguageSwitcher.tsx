import { Icon } from '../widgets/Icon';
import { useLanguage } from './LanguageProvider';
import './language.css';

export interface LanguageSwitcherProps {
  /** "segmented": both languages side by side; "icon": one globe button that toggles. */
  variant?: 'segmented' | 'icon';
  className?: string;
}

/**
 * Chooses the interface language. It carries its own texts in both languages and is kept out of the
 * page translation, so each language is always named in itself.
 */
export function LanguageSwitcher({ variant = 'segmented', className }: LanguageSwitcherProps) {
  const { language, setLanguage, toggleLanguage } = useLanguage();
  const classes = (base: string) => (className === undefined ? base : `${base} ${className}`);

  if (variant === 'icon') {
    const label = language === 'en' ? 'Switch to Chinese' : '切换到英文';
    return (
      <button
        type="button"
        className={classes('language-switcher-icon btn btn-icon')}
        title={label}
        aria-label={label}
        onClick={toggleLanguage}
        data-no-localize=""
      >
        <Icon name="globe" />
      </button>
    );
  }

  return (
    <div
      role="group"
      aria-label={language === 'en' ? 'Switch website language' : '切换网站语言'}
      className={classes('language-switcher')}
      data-no-localize=""
    >
      <Icon name="globe" size={16} className="language-switcher-globe" />
      <button type="button" aria-pressed={language === 'zh'} onClick={() => setLanguage('zh')} lang="zh-CN">
        中文
      </button>
      <button type="button" aria-pressed={language === 'en'} onClick={() => setLanguage('en')} lang="en">
        English
      </button>
    </div>
  );
}
