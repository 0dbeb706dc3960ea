import type { ReactNode } from 'react';
import { buildSettings } from '../generated/buildSettings';

/**
 * The coloured bar along the top of a page. On the desktop it is also the window's drag strip: presses
 * on its empty parts move the window, presses on its controls keep their meaning, and the left end
 * stays clear of the window buttons. index.html carries the same bar for the very first paint.
 */
export function AppHeader({ children }: { children?: ReactNode }) {
  return (
    <header className="app-header">
      <span className="app-header-mark" aria-hidden="true">
        V
      </span>
      <span className="app-header-name">{buildSettings.productName}</span>
      {children !== undefined && <div className="app-header-tools">{children}</div>}
    </header>
  );
}
