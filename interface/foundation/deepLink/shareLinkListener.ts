// Takes share deep links to the shared-paper view on the desktop: links the system opens while the
// client runs arrive as the host's open-URL event; links it was started with (or the latest ones
// opened, after a reload) are read from the host's current URLs.

import { invokeFacility, isDesktop } from '../platform';
import { listenHostEvent } from '../platform/hostEvents';
import { shareRouteFromDeepLink } from './shareLink';

/** The host event that carries newly opened URLs. */
export const openUrlEvent = 'deep-link://open-url';

/** The route of the first acceptable share link in `payload` (a list of URLs), or null. */
export function routeOfFirstShareLink(payload: unknown): string | null {
  if (!Array.isArray(payload)) return null;
  for (const url of payload) {
    if (typeof url !== 'string') continue;
    const route = shareRouteFromDeepLink(url);
    if (route !== null) return route;
  }
  return null;
}

/** Goes to the route of the first acceptable link in `payload`; anything else is ignored. */
export function handleOpenedUrls(payload: unknown, navigate: (route: string) => void): void {
  const route = routeOfFirstShareLink(payload);
  if (route !== null) navigate(route);
}

const toHash = (route: string) => {
  window.location.hash = route;
};

/**
 * Subscribes to the open-URL event, then reads the current URLs and handles them like an event. Gives
 * the stop function; rejects (with the subscription ended) when the current URLs cannot be read. In a
 * browser it does nothing.
 */
export async function startShareLinkListener(navigate: (route: string) => void = toHash): Promise<() => void> {
  if (!isDesktop()) return () => undefined;
  const stop = await listenHostEvent(openUrlEvent, (payload) => handleOpenedUrls(payload, navigate));
  try {
    handleOpenedUrls(await invokeFacility('deep_link', 'get_current', {}), navigate);
  } catch (error) {
    stop();
    throw error;
  }
  return stop;
}
