// Which link targets AI text may carry. AI output is outside input: a link survives only as an
// http(s) address, a fragment or a root-relative path; anything else (javascript:, data:, file:,
// protocol-relative "//host", "/\host" that browsers read as a host) loses its target.

// eslint-disable-next-line no-control-regex -- the rule is about control characters
const controlOrBlank = /[\u0000-\u0020\u007f]/;

/** The trimmed URL when the rule admits it, else null. */
export function safeUrl(raw: string): string | null {
  const url = raw.trim();
  if (url === '' || controlOrBlank.test(url)) return null;
  if (/^https?:\/\//i.test(url)) return url;
  if (url.startsWith('#')) return url;
  if (url.startsWith('/') && !url.startsWith('//') && !url.includes('\\')) return url;
  return null;
}

/** Whether the admitted URL leaves the page (opens in a new window without opener or referrer). */
export const isExternalUrl = (url: string): boolean => /^https?:\/\//i.test(url);
