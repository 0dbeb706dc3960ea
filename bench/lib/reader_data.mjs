// The reader bench's own logic that needs no browser: its options, the papers the service answers an
// upload with, the static server's routes for pdf.js's reference viewer, the canvases' footprint and
// the printed ratios.

import path from 'node:path';

import { parseWholeNumberOptions } from './options.mjs';

/**
 * @typedef {{ runs: number, scrollRuns: number, timeoutMs: number }} ReaderOptions
 */

/**
 * @param {string[]} argv
 * @returns {ReaderOptions}
 */
export function parseReaderOptions(argv) {
  return parseWholeNumberOptions(
    argv,
    { runs: 5, scrollRuns: 3, timeoutMs: 60000 },
    {
      '--runs': ['runs', 1, 100],
      '--scroll-runs': ['scrollRuns', 1, 20],
      '--timeout-ms': ['timeoutMs', 1000, 600000],
    },
  );
}

/**
 * The paper the service made of one uploaded file, from the upload's answer (a list of paper records).
 * @param {unknown} body
 * @param {string} filename
 * @returns {number} its id
 */
export function uploadedPaperId(body, filename) {
  if (!Array.isArray(body)) throw new Error('the upload did not answer with a list of papers');
  for (const paper of body) {
    if (typeof paper !== 'object' || paper === null) continue;
    const { id, filename: name } = /** @type {{ id?: unknown, filename?: unknown }} */ (paper);
    if (name === filename && Number.isInteger(id) && /** @type {number} */ (id) > 0) return /** @type {number} */ (id);
  }
  throw new Error(`the upload's answer has no paper for ${filename}`);
}

/**
 * @typedef {{ kind: 'file', file: string } | { kind: 'pdf', name: string } | { kind: 'missing' }} ReferenceRoute
 */

/**
 * What the reference viewer's server answers a request path with: /pdfjs/... from the pdf.js package,
 * /files/<name> the bench's PDFs (query ignored, so a query can make a fresh cache entry), anything
 * else from the page's own folder ("/" is its index.html). Paths that would leave their folder, and
 * paths that cannot be decoded, are missing.
 * @param {{ pdfjsRoot: string, pageRoot: string }} roots absolute folders
 * @param {string} urlPath the request's path, still percent-encoded, maybe with a query
 * @returns {ReferenceRoute}
 */
export function routeReferenceRequest({ pdfjsRoot, pageRoot }, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent((urlPath.split('?')[0] ?? '/').split('#')[0] ?? '/');
  } catch {
    return { kind: 'missing' };
  }
  if (!decoded.startsWith('/') || decoded.includes('\0')) return { kind: 'missing' };
  const files = /^\/files\/([A-Za-z0-9._-]+\.pdf)$/.exec(decoded);
  if (files) return { kind: 'pdf', name: /** @type {string} */ (files[1]) };
  if (decoded.startsWith('/files/')) return { kind: 'missing' };
  const [root, rest] = decoded.startsWith('/pdfjs/')
    ? [pdfjsRoot, decoded.slice('/pdfjs'.length)]
    : [pageRoot, decoded === '/' ? '/index.html' : decoded];
  const file = path.resolve(root, `.${path.posix.normalize(rest)}`);
  if (!file.startsWith(`${root}${path.sep}`)) return { kind: 'missing' };
  return { kind: 'file', file };
}

/**
 * The canvases alive in a page: how many and their pixel area in megapixels.
 * @param {Array<{ width: number, height: number }>} canvases
 */
export function canvasFootprint(canvases) {
  let pixels = 0;
  for (const { width, height } of canvases) pixels += Math.max(0, width) * Math.max(0, height);
  return { count: canvases.length, megapixels: pixels / 1e6 };
}

/**
 * A ratio for the report: ours over the reference, two decimals, "n/a" when either is missing.
 * @param {number | null | undefined} ours
 * @param {number | null | undefined} reference
 */
export function ratioText(ours, reference) {
  if (ours == null || reference == null || !Number.isFinite(ours) || !Number.isFinite(reference) || reference <= 0) {
    return 'n/a';
  }
  return (ours / reference).toFixed(2);
}
