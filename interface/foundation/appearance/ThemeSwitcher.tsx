import { Icon } from '../widgets/Icon';
import '../widgets/widgets.css';
import { useTheme } from './ThemeProvider';

/**
 * One button between light and dark: a sun while dark (it leads to light), a moon otherwise. Under the
 * aurum theme, which is always dark, there is nothing to switch and the button is disabled.
 */
export function ThemeSwitcher({ className }: { className?: string }) {
  const { mode, uiTheme, toggleMode } = useTheme();
  const label = mode === 'dark' ? '切换到浅色模式' : '切换到深色模式';
  return (
    <button
      type="button"
      className={className === undefined ? 'btn btn-icon theme-switcher' : `btn btn-icon theme-switcher ${className}`}
      title={label}
      aria-label={label}
      onClick={toggleMode}
      disabled={uiTheme === 'aurum'}
    >
      <Icon name={mode === 'dark' ? 'sun' : 'moon'} />
    </button>
  );
}
