// The reader bench's own logic: its options, the upload's answer, the reference server's routes (no
// way out of their folders), the canvases' footprint and the printed ratios.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, it } from 'node:test';

import {
  canvasFootprint,
  parseReaderOptions,
  ratioText,
  routeReferenceRequest,
  uploadedPaperId,
} from '../lib/reader_data.mjs';

describe('reader options', () => {
  it('takes the known options in range and refuses anything else', () => {
    assert.deepEqual(parseReaderOptions([]), { runs: 5, scrollRuns: 3, timeoutMs: 60000 });
    assert.deepEqual(parseReaderOptions(['--runs', '2', '--scroll-runs', '1', '--timeout-ms', '5000']), {
      runs: 2,
      scrollRuns: 1,
      timeoutMs: 5000,
    });
    for (const argv of [['--runs', '0'], ['--runs', '1.5'], ['--runs'], ['--pages', '3'], ['--timeout-ms', '10']]) {
      assert.throws(() => parseReaderOptions(argv), Error, argv.join(' '));
    }
  });
});

describe('the upload answer', () => {
  it('finds the paper made of the named file', () => {
    const body = [
      { id: 4, filename: 'a.pdf' },
      { id: 9, filename: 'b.pdf' },
    ];
    assert.equal(uploadedPaperId(body, 'b.pdf'), 9);
  });

  it('refuses answers without a usable paper for the file', () => {
    const answers = [
      null,
      { id: 1, filename: 'b.pdf' },
      [],
      [{ id: 1, filename: 'a.pdf' }],
      [{ id: '2', filename: 'b.pdf' }],
      [{ id: 0, filename: 'b.pdf' }],
    ];
    for (const body of answers) {
      assert.throws(() => uploadedPaperId(body, 'b.pdf'), Error, JSON.stringify(body));
    }
  });
});

describe('reference server routes', () => {
  const roots = { pdfjsRoot: path.resolve('/srv/pdfjs-dist'), pageRoot: path.resolve('/srv/page') };
  const cases = [
    ['/', { kind: 'file', file: path.join(roots.pageRoot, 'index.html') }],
    ['/?file=%2Ffiles%2Fx.pdf', { kind: 'file', file: path.join(roots.pageRoot, 'index.html') }],
    ['/viewer.js', { kind: 'file', file: path.join(roots.pageRoot, 'viewer.js') }],
    ['/pdfjs/build/pdf.mjs', { kind: 'file', file: path.join(roots.pdfjsRoot, 'build/pdf.mjs') }],
    ['/files/reader-bench-30-pages.pdf?load=1', { kind: 'pdf', name: 'reader-bench-30-pages.pdf' }],
    ['/files/../package.json', { kind: 'missing' }],
    ['/files/x.txt', { kind: 'missing' }],
    ['/pdfjs/../../etc/passwd', { kind: 'file', file: path.join(roots.pdfjsRoot, 'etc/passwd') }],
    ['/pdfjs/%2e%2e/%2e%2e/etc/passwd', { kind: 'file', file: path.join(roots.pdfjsRoot, 'etc/passwd') }],
    ['/pdfjs/', { kind: 'missing' }],
    ['/%E0%A4%A', { kind: 'missing' }],
    ['/a%00b', { kind: 'missing' }],
  ];
  for (const [urlPath, expected] of cases) {
    it(`routes ${urlPath}`, () => {
      assert.deepEqual(routeReferenceRequest(roots, /** @type {string} */ (urlPath)), expected);
    });
  }

  it('never leaves its folders', () => {
    for (const urlPath of ['/..', '/../x', '/pdfjs/..', '/%2e%2e%2fx', '/pdfjs/..%2f..%2fx', '//etc/passwd']) {
      const route = routeReferenceRequest(roots, urlPath);
      if (route.kind !== 'file') continue;
      assert.ok(
        [roots.pdfjsRoot, roots.pageRoot].some((root) => route.file.startsWith(`${root}${path.sep}`)),
        `${urlPath} -> ${route.file}`,
      );
    }
  });
});

describe('canvases and ratios', () => {
  it('adds up the canvases and their pixels', () => {
    assert.deepEqual(canvasFootprint([]), { count: 0, megapixels: 0 });
    const canvases = [
      { width: 1000, height: 500 },
      { width: 0, height: 0 },
      { width: 500, height: 1000 },
    ];
    assert.deepEqual(canvasFootprint(canvases), { count: 3, megapixels: 1 });
  });

  it('prints ours over the reference, or n/a without both', () => {
    const cases = /** @type {Array<[number | null | undefined, number | null | undefined, string]>} */ ([
      [300, 200, '1.50'],
      [1, 3, '0.33'],
      [5, 0, 'n/a'],
      [undefined, 2, 'n/a'],
      [2, null, 'n/a'],
      [Number.NaN, 2, 'n/a'],
    ]);
    for (const [ours, reference, expected] of cases) assert.equal(ratioText(ours, reference), expected);
  });
});
