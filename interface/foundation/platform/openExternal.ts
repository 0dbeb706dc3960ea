// Opens an outside web page. On the desktop the host hands it to the system's default browser (the
// web view itself never leaves the interface); in a browser it opens in a new tab that gets neither
// an opener nor a referrer.

import { invokeHost, isDesktop } from './bridge';

/**
 * Opens `url` outside the interface. On the desktop it waits for the host's `open_external_url`
 * command and rejects with the host's text when the host refuses (untrusted address) or fails.
 */
export async function openExternal(url: string): Promise<void> {
  if (isDesktop()) {
    await invokeHost('open_external_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
