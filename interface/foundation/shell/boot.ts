// Start-up work that must happen before the first render: the page's colours and the desktop's window
// chrome. Kept apart from main.tsx so it can run against a test document.

import { applyAppearance, readAppearancePreferences, systemPrefersDark } from '../appearance/applyAppearance';
import { installWindowDragRegion, isDesktop } from '../platform';

export interface BootResult {
  desktop: boolean;
  /** Removes the window drag listener (a no-op on the web). */
  uninstallDragRegion: () => void;
}

/**
 * Applies the stored appearance to `root` (a failure leaves the stylesheet defaults and is otherwise
 * ignored: the page must come up regardless), marks the desktop with the class "desktop" and installs
 * the window drag strip there.
 */
export function bootShell(root: HTMLElement): BootResult {
  try {
    applyAppearance(root, readAppearancePreferences(), systemPrefersDark());
  } catch {
    // Appearance is cosmetic; the defaults of the stylesheet stand in.
  }
  const desktop = isDesktop();
  root.classList.toggle('desktop', desktop);
  return { desktop, uninstallDragRegion: installWindowDragRegion() };
}
