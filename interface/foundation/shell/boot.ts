// Start-up work that must happen before the first render, in this order: the service base, the page's
// colours, the button ripple, the chunk-reload guard, and the desktop's window chrome. Kept apart from
// main.tsx so it can run against a test document.

import { apiBase } from '../api/base';
import { applyAppearance, readAppearancePreferences, systemPrefersDark } from '../appearance/applyAppearance';
import { installWindowDragRegion, isDesktop } from '../platform';
import { installButtonRipple } from '../widgets/buttonRipple';
import { installChunkReloadGuard } from './chunkReload';

export interface BootResult {
  desktop: boolean;
  /** Removes the window drag listener (a no-op on the web). */
  uninstallDragRegion: () => void;
}

/**
 * Normalises the service base setting (repairing a stale desktop address before anything is
 * requested), applies the stored appearance to `root` (a failure leaves the stylesheet defaults: the
 * page must come up regardless), installs the button ripple and the chunk-reload guard (each once per
 * page), marks the desktop with the class "desktop" and installs the window drag strip there.
 */
export function bootShell(root: HTMLElement): BootResult {
  apiBase();
  try {
    applyAppearance(root, readAppearancePreferences(), systemPrefersDark());
  } catch {
    // Appearance is cosmetic; the defaults of the stylesheet stand in.
  }
  installButtonRipple(root.ownerDocument);
  installChunkReloadGuard(root.ownerDocument.defaultView ?? window);
  const desktop = isDesktop();
  root.classList.toggle('desktop', desktop);
  return { desktop, uninstallDragRegion: installWindowDragRegion() };
}
