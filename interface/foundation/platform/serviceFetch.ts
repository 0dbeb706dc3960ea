import { isDesktop } from './bridge';
import { hostFetch } from './hostFetch';

/**
 * The one request function for every call to the service. On the desktop the host carries the request
 * (`hostFetch`, no credentials mode: the host sends no browser cookies). On the web it is the page's own
 * fetch with credentials limited to the same origin, so the service's cookies travel only to the page's
 * own origin. Same contract as fetch otherwise.
 */
export function serviceFetch(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  if (isDesktop()) return hostFetch(input, init);
  return fetch(input, { ...init, credentials: 'same-origin' });
}
