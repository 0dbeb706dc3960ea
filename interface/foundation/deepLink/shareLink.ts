// The share deep link "vellumora://share/<public id>?code=<launch code>" and the route it opens.
// The host checks links by the same rules (src/lib/deep_link/share_link.h); one table of links, kept
// under tests/shared, holds both to the same answers.

const idPattern = /^[A-Za-z0-9_-]{16,64}$/;
const codePattern = /^[A-Za-z0-9_-]{24,128}$/;

/** Whether `text` is a share's public id: 16 to 64 characters of A–Z, a–z, 0–9, "_" and "-". */
export const isSharePublicId = (text: string): boolean => idPattern.test(text);

/** Whether `text` is a launch code: 24 to 128 characters of the same alphabet. */
export const isLaunchCode = (text: string): boolean => codePattern.test(text);

/**
 * The interface route of a share deep link, "/share/<public id>?launch_code=<code>", or null for
 * anything else (refused links are dropped without a message).
 */
export function shareRouteFromDeepLink(text: string): string | null {
  if (text === '' || text.includes('#')) return null;
  // The URL parser silently drops tabs and line breaks; a link that carries any is not taken at all.
  if (/[\u0000-\u0020\u007f]/.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'vellumora:' || url.hostname !== 'share') return null;
  if (url.port !== '' || url.username !== '' || url.password !== '') return null;
  const path = url.pathname;
  if (!path.startsWith('/')) return null;
  const publicId = path.slice(1);
  if (publicId.includes('/') || !isSharePublicId(publicId)) return null;
  const query = url.search.startsWith('?') ? url.search.slice(1) : '';
  if (!query.startsWith('code=')) return null;
  const code = query.slice('code='.length);
  if (!isLaunchCode(code)) return null;
  return `/share/${publicId}?launch_code=${code}`;
}

/** The deep link the landing page hands to the desktop client. */
export function shareDeepLink(publicId: string, launchCode: string): string {
  return `vellumora://share/${encodeURIComponent(publicId)}?code=${encodeURIComponent(launchCode)}`;
}
