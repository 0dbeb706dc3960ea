import { buildSettings } from '../generated/buildSettings';

/**
 * The coloured bar along the top of every page. On the desktop it is also the window's drag strip, so
 * it holds no controls in its top 28 pixels. index.html carries the same markup for the very first paint.
 */
export function AppHeader() {
  return (
    <header className="app-header">
      <span className="app-header-mark" aria-hidden="true">
        V
      </span>
      <span className="app-header-name">{buildSettings.productName}</span>
    </header>
  );
}
