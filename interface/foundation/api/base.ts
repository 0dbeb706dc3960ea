// Where service requests go. Every request URL is the base followed by an absolute "/api/..." path.

import { buildSettings } from '../generated/buildSettings';
import { isDesktop } from '../platform';
import { normaliseApiBase, readLocal, storageKeys, writeLocal } from '../storage';

/**
 * The service origin as the page sees it. The desktop uses the build's service origin. The website is
 * served by the service itself, so its origin is the page's own: that keeps every request (and the
 * refresh cookie) same-origin wherever the service is deployed or whichever port a test gave it.
 */
export function serviceOrigin(): string {
  if (isDesktop()) return buildSettings.serviceOrigin;
  const { protocol, origin } = globalThis.location ?? {};
  return protocol === 'http:' || protocol === 'https:' ? origin : buildSettings.serviceOrigin;
}

/**
 * The base URL of every service request. On the desktop the stored base setting is read and, when it
 * holds anything other than the service origin (a stale development address, say), overwritten with
 * it: the base is always the service origin. Cheap enough to run before every request.
 */
export function apiBase(): string {
  const origin = serviceOrigin();
  if (!isDesktop()) return origin;
  const { base, rewrite } = normaliseApiBase(readLocal(storageKeys.desktopApiBase), origin);
  if (rewrite) writeLocal(storageKeys.desktopApiBase, origin);
  return base;
}

/**
 * Stores `url` as the desktop base setting when it normalises to the service origin, else stores the
 * service origin. Does nothing on the web, which keeps no such setting.
 */
export function setApiBase(url: string): void {
  if (!isDesktop()) return;
  const origin = serviceOrigin();
  writeLocal(storageKeys.desktopApiBase, normaliseApiBase(url, origin).base);
}
