#!/usr/bin/env node
// The PDF reader against pdf.js's own viewer, in the same Debian Chromium, on the same files: a 30-page
// and a 300-page paper (text only, written by makePdf) uploaded to the real service with the built
// site. Our side opens /app/paper/<id> signed in; the reference side opens bench/reader-reference/
// (PDFViewer with an EventBus, pages at the reader's 100 % size) from a static server in this process that maps /pdfjs/ to
// node_modules/pdfjs-dist/. Prints each figure beside its aim and the ratio ours/reference; never fails
// on a time. Exits non-zero only when nothing could be measured (no build, no service, no upload).
//
//   node bench/reader.mjs [--runs N] [--scroll-runs N] [--timeout-ms N]
//
// Figures:
// - opening the paper to its first page painted: a page load of the address, from navigation start to
//   the frame after the first page's canvas was drawn; "from the service" with the reader's PDF cache
//   (the IndexedDB database "vellumora-pdf-cache") deleted first, "from the cache" on the load right
//   after. pdf.js's viewer has no cache of its own: its cold load asks for the file under a fresh
//   address and its second load finds it in Chromium's HTTP cache (the server allows an hour).
// - opening the paper inside the page, as a click on its row does: from a page showing the other
//   paper (settled), the app's route changes to /app/paper/<id> (history entry and popstate, as the
//   router sees a click or the back button), and the reference viewer shows the file in place of its
//   document (same worker); to the frame after the first page's canvas was drawn, again with the
//   cache deleted first and then with the file cached.
// - reaching page 200 of the 300-page paper: the scroll container moves down one container height
//   per animation frame until page 200 is at its top, then the time until that page's canvas is drawn
//   and painted, from the first step.
// - memory of the 300-page paper: the page's JS heap after a garbage collection (CDP), and the canvas
//   elements in the document (count, pixel area), after the first page and again after scrolling the
//   whole paper the same way to its last page.
//
// "Drawn" is read through few hooks: our pages are `.rd-page[data-page=N]` inside the scroll container
// `.rd-column`, and a page's text layer (`.textLayer`) is added right after its canvas finished
// rendering; the reference viewer reports its "pagerendered" events. "Painted" is taken at the first
// task after the animation frame that follows the drawing.

/// <reference lib="dom" />

import { randomBytes, randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

import { recordFigure } from './lib/figures.mjs';
import {
  canvasFootprint,
  parseReaderOptions,
  ratioText,
  routeReferenceRequest,
  uploadedPaperId,
} from './lib/reader_data.mjs';
import { summarizeTimes } from './lib/stats.mjs';
import { table } from './lib/report.mjs';
import { signInInPage, startWebsite } from './lib/website.mjs';
import { chromiumPath, loadAverage, repoRoot as root, serviceBinary, webRoot } from './lib/workplace.mjs';

/** @typedef {import('./lib/reader_data.mjs').ReaderOptions} Options */
/** @typedef {import('./lib/stats.mjs').TimeSummary} TimeSummary */
/** @typedef {import('playwright-core').Page} Page */
/** @typedef {import('playwright-core').BrowserContext} BrowserContext */

const kPdfjsRoot = path.join(root, 'node_modules/pdfjs-dist');
const kReferenceRoot = path.join(root, 'bench/reader-reference');
const kEmail = 'reader-bench@example.com';
// The end-to-end tests' PDF writer, loaded by address so that its untyped source stays out of this
// folder's type check.
const kPdfWriter = pathToFileURL(path.join(root, 'tests/e2e/support/pdf.mjs')).href;
const kSizes = /** @type {const} */ ([30, 300]);
const kLongPaper = 300;
const kScrollTarget = 200;
const kSettleMs = 500; // work set off by the last paint (text layers, thumbnails) settles
const kAim = { cachedOpenMs: 300, memoryGrowth: 1.5 };
const kContentTypes = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.mjs', 'text/javascript; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.svg', 'image/svg+xml'],
  ['.png', 'image/png'],
  ['.gif', 'image/gif'],
  ['.json', 'application/json'],
  ['.map', 'application/json'],
  ['.wasm', 'application/wasm'],
  ['.bcmap', 'application/octet-stream'],
  ['.pfb', 'application/octet-stream'],
  ['.ttf', 'font/ttf'],
]);

/** @param {number} pages */
const fileName = (pages) => `reader-bench-${pages}-pages.pdf`;

// ---- The service: an account, a group, the two papers.

/**
 * @param {string} site
 * @param {string} route
 * @param {RequestInit & { token?: string }} init
 * @returns {Promise<unknown>}
 */
async function callService(site, route, { token, ...init }) {
  const headers = new Headers(init.headers);
  if (token) headers.set('authorization', `Bearer ${token}`);
  const answer = await fetch(new URL(route, site), { ...init, headers, signal: AbortSignal.timeout(60000) });
  const text = await answer.text();
  /** @type {unknown} */
  let body = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    // reported below with the status
  }
  if (!answer.ok) {
    const detail = /** @type {{ detail?: unknown } | null} */ (body)?.detail;
    throw new Error(`${init.method ?? 'GET'} /${route} answered HTTP ${answer.status} ${String(detail ?? '')}`.trim());
  }
  return body;
}

/**
 * Registers the bench's account, signs in, and uploads one paper of each size into its first group.
 * @param {string} site
 * @param {string} password
 * @param {Map<number, Buffer>} pdfs by page count
 * @returns {Promise<Map<number, number>>} paper ids by page count
 */
async function preparePapers(site, password, pdfs) {
  const json = { 'content-type': 'application/json' };
  await callService(site, 'api/auth/register', {
    method: 'POST',
    headers: json,
    body: JSON.stringify({ email: kEmail, password, full_name: 'Reader Bench', code: '' }),
  });
  const login = /** @type {{ access_token?: unknown }} */ (
    await callService(site, 'api/auth/login', {
      method: 'POST',
      headers: json,
      body: JSON.stringify({ email: kEmail, password, client: 'web' }),
    })
  );
  if (typeof login?.access_token !== 'string') throw new Error('signing in over HTTP gave no access token');
  const token = login.access_token;
  let groups = await callService(site, 'api/groups', { token });
  if (!Array.isArray(groups) || groups.length === 0) {
    const body = JSON.stringify({ name: 'Reader bench' });
    groups = [await callService(site, 'api/groups', { token, method: 'POST', headers: json, body })];
  }
  const groupId = /** @type {{ id?: unknown }} */ (/** @type {unknown[]} */ (groups)[0])?.id;
  if (!Number.isInteger(groupId)) throw new Error('the service listed no group with an id');
  /** @type {Map<number, number>} */
  const ids = new Map();
  for (const [pages, bytes] of pdfs) {
    const form = new FormData();
    form.append('files', new Blob([new Uint8Array(bytes)], { type: 'application/pdf' }), fileName(pages));
    const body = await callService(site, `api/groups/${groupId}/papers`, { token, method: 'POST', body: form });
    ids.set(pages, uploadedPaperId(body, fileName(pages)));
  }
  return ids;
}

// ---- pdf.js's reference viewer, served from this process.

/**
 * @param {Map<string, Buffer>} pdfs by file name
 * @returns {Promise<{ url: string, stop: () => Promise<void> }>}
 */
async function startReferenceServer(pdfs) {
  const roots = { pdfjsRoot: kPdfjsRoot, pageRoot: kReferenceRoot };
  const server = createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405).end();
      return;
    }
    const route = routeReferenceRequest(roots, request.url ?? '/');
    const send = (/** @type {Buffer} */ body, /** @type {string} */ type, /** @type {string} */ cache) => {
      response.writeHead(200, { 'content-type': type, 'content-length': body.length, 'cache-control': cache });
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (route.kind === 'pdf') {
      const body = pdfs.get(route.name);
      if (body) send(body, 'application/pdf', 'max-age=3600');
      else response.writeHead(404).end();
      return;
    }
    if (route.kind === 'missing') {
      response.writeHead(404).end();
      return;
    }
    readFile(route.file).then(
      (body) => send(body, kContentTypes.get(path.extname(route.file)) ?? 'application/octet-stream', 'no-cache'),
      () => response.writeHead(404).end(),
    );
  });
  const listening = new Promise((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  });
  server.listen(0, '127.0.0.1');
  await listening;
  const address = server.address();
  if (typeof address !== 'object' || !address) throw new Error('the reference server has no address');
  return {
    url: `http://127.0.0.1:${address.port}/`,
    stop: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

// ---- In the page.

/**
 * @typedef {{ drawn: number, painted: number }} Painted
 * @typedef {object} ReaderBench
 * @property {Map<number, Painted>} painted each page's first drawing, by page number
 * @property {(page: number) => void} drawn called when a page's canvas has been drawn
 */

/**
 * Installed in every document before its own scripts (an init script), as `window.vmrBench`. Also
 * forgets the reader's remembered positions, so every open starts at page 1 at 100 %.
 */
function installReaderBench() {
  try {
    for (const key of Object.keys(sessionStorage)) {
      if (/reader\.paper\.\d+\.position$/.test(key)) sessionStorage.removeItem(key);
    }
  } catch {
    // storage refused (an opaque origin): nothing remembered either
  }
  /** @type {ReaderBench} */
  const bench = {
    painted: new Map(),
    drawn: (page) => {
      if (bench.painted.has(page)) return;
      const drawn = performance.now();
      bench.painted.set(page, { drawn, painted: Number.NaN });
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          bench.painted.set(page, { drawn, painted: performance.now() });
        };
        channel.port2.postMessage(null);
      });
    },
  };
  /** @type {Window & { vmrBench?: ReaderBench }} */ (window).vmrBench = bench;
  // Our reader adds a page's text layer right after the page's canvas finished rendering.
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of Array.from(record.addedNodes)) {
        if (!(node instanceof HTMLElement) || !node.classList.contains('textLayer')) continue;
        const page = node.parentElement?.classList.contains('rd-page') ? Number(node.parentElement.dataset.page) : NaN;
        if (Number.isInteger(page)) bench.drawn(page);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

/**
 * @typedef {object} Side
 * @property {string} name
 * @property {string} container the scroll container
 * @property {(page: number) => string} pageSelector
 * @property {(pages: number, cold: boolean) => Promise<string>} prepare readies a load (a cold one
 *   with nothing cached) and gives the address to load
 * @property {(page: Page) => Promise<string | null>} failure why the document shows no page, if it does not
 * @property {(pages: number, cold: boolean) => Promise<{ from: string, open: InAppOpen }>} prepareSwitch
 *   readies an open inside the page: the address of the other paper to start from, and what opens
 *   this one
 *
 * @typedef {{ route: string } | { file: string }} InAppOpen a route of the app (as a click on the
 *   paper's row makes) or a file for the reference viewer to show in place of its document
 */

/**
 * Opens a paper inside the page that shows another one (loaded from `from`, its visible pages drawn
 * and settled) and gives the time from the open to the new paper's first page painted.
 * @param {Page} page
 * @param {Side} side
 * @param {{ from: string, open: InAppOpen }} how
 * @param {number} timeoutMs
 */
async function switchToPaper(page, side, { from, open }, timeoutMs) {
  await openToFirstPaint(page, side, from, timeoutMs);
  await page.waitForTimeout(kSettleMs);
  const result = await page.evaluate(
    async ({ open, timeoutMs }) => {
      const bench = /** @type {ReaderBench} */ (/** @type {Window & { vmrBench?: ReaderBench }} */ (window).vmrBench);
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      bench.painted.clear();
      const start = performance.now();
      if ('route' in open) {
        const state = /** @type {{ idx?: unknown } | null} */ (history.state);
        const idx = typeof state?.idx === 'number' ? state.idx + 1 : 0;
        history.pushState({ usr: null, key: `bench${Date.now()}`, idx }, '', open.route);
        dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
      } else {
        const viewer = /** @type {Window & { vmrReference?: { open?: (file: string) => Promise<void> } }} */ (window)
          .vmrReference;
        if (!viewer?.open) return { failure: 'the reference viewer cannot open another file' };
        void viewer.open(open.file);
      }
      while (performance.now() - start < timeoutMs) {
        const times = [...bench.painted.values()].map((p) => p.painted).filter((t) => Number.isFinite(t));
        if (times.length > 0) return { ms: Math.min(...times) - start };
        await frame();
      }
      return { failure: `no page painted within ${timeoutMs} ms of opening it in the page` };
    },
    { open, timeoutMs },
  );
  if ('failure' in result) throw new Error(`${side.name}: ${result.failure}`);
  const failure = await side.failure(page);
  if (failure !== null) throw new Error(`${side.name}: ${failure}`);
  return result.ms;
}

/**
 * Loads `address` and gives the time from navigation start to the first page painted.
 * @param {Page} page
 * @param {Side} side
 * @param {string} address
 * @param {number} timeoutMs
 */
async function openToFirstPaint(page, side, address, timeoutMs) {
  await page.goto(address);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const first = await page.evaluate(() => {
      const bench = /** @type {Window & { vmrBench?: ReaderBench }} */ (window).vmrBench;
      const times = [...(bench?.painted.values() ?? [])].map((p) => p.painted).filter((t) => Number.isFinite(t));
      return times.length > 0 ? Math.min(...times) : null;
    });
    if (first !== null) return first;
    const failure = await side.failure(page);
    if (failure !== null) throw new Error(`${side.name}: ${failure}`);
    if (Date.now() > deadline) throw new Error(`${side.name}: no page painted within ${timeoutMs} ms`);
    await page.waitForTimeout(10);
  }
}

/**
 * Scrolls the side's container down one container height per animation frame until `target`'s page
 * is at its top (or the end is reached), then waits for that page to be painted. Gives the time from
 * the first step.
 * @param {Page} page
 * @param {Side} side
 * @param {number} target
 * @param {number} timeoutMs
 */
function scrollToPage(page, side, target, timeoutMs) {
  return page.evaluate(
    async ({ container, pageSelector, target, timeoutMs }) => {
      const bench = /** @type {ReaderBench} */ (/** @type {Window & { vmrBench?: ReaderBench }} */ (window).vmrBench);
      const box = document.querySelector(container);
      const element = document.querySelector(pageSelector);
      if (!(box instanceof HTMLElement) || !(element instanceof HTMLElement)) {
        throw new Error(`no ${!(box instanceof HTMLElement) ? container : pageSelector} in the page`);
      }
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const start = performance.now();
      const deadline = start + timeoutMs;
      let steps = 0;
      while (performance.now() < deadline) {
        const top = box.scrollTop + element.getBoundingClientRect().top - box.getBoundingClientRect().top;
        const goal = Math.min(top, box.scrollHeight - box.clientHeight);
        if (box.scrollTop >= goal - 1) break;
        const before = box.scrollTop;
        box.scrollTop = Math.min(goal, before + box.clientHeight);
        steps += 1;
        await frame();
        if (box.scrollTop === before) break; // it cannot move further
      }
      for (;;) {
        const painted = bench.painted.get(target)?.painted;
        if (painted !== undefined && Number.isFinite(painted)) return { ms: painted - start, steps };
        if (performance.now() > deadline) throw new Error(`page ${target} was not painted within ${timeoutMs} ms`);
        await frame();
      }
    },
    { container: side.container, pageSelector: side.pageSelector(target), target, timeoutMs },
  );
}

/**
 * @param {import('playwright-core').CDPSession} cdp
 * @param {Page} page
 */
async function memoryNow(cdp, page) {
  await page.waitForTimeout(kSettleMs);
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const heapBytes = metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? Number.NaN;
  const canvases = await page.evaluate(() =>
    Array.from(document.querySelectorAll('canvas')).map((canvas) => ({ width: canvas.width, height: canvas.height })),
  );
  return { heapBytes, ...canvasFootprint(canvases) };
}

// ---- The measurements of one side.

/**
 * @param {BrowserContext} context
 * @param {Side} side
 * @param {Options} options
 */
async function measureSide(context, side, options) {
  // A page of its own, closed afterwards: its renderer's heap holds this side only.
  const page = await context.newPage();
  try {
    // Untimed: the first loads of a side also fill Chromium's caches of its scripts and code.
    for (const cold of [true, false]) {
      await openToFirstPaint(page, side, await side.prepare(kSizes[0], cold), options.timeoutMs);
    }
    /** @type {Map<number, { fromService: TimeSummary, fromCache: TimeSummary }>} */
    const opening = new Map();
    for (const pages of kSizes) {
      /** @type {number[]} */ const fromService = [];
      /** @type {number[]} */ const fromCache = [];
      for (let run = 0; run < options.runs; run += 1) {
        const address = await side.prepare(pages, true);
        fromService.push(await openToFirstPaint(page, side, address, options.timeoutMs));
        fromCache.push(await openToFirstPaint(page, side, await side.prepare(pages, false), options.timeoutMs));
      }
      opening.set(pages, { fromService: summarizeTimes(fromService), fromCache: summarizeTimes(fromCache) });
    }

    /** @type {Map<number, { fromService: TimeSummary, fromCache: TimeSummary }>} */
    const inApp = new Map();
    for (const pages of kSizes) {
      /** @type {number[]} */ const fromService = [];
      /** @type {number[]} */ const fromCache = [];
      for (let run = 0; run < options.runs; run += 1) {
        fromService.push(await switchToPaper(page, side, await side.prepareSwitch(pages, true), options.timeoutMs));
        fromCache.push(await switchToPaper(page, side, await side.prepareSwitch(pages, false), options.timeoutMs));
      }
      inApp.set(pages, { fromService: summarizeTimes(fromService), fromCache: summarizeTimes(fromCache) });
    }

    /** @type {number[]} */
    const toTarget = [];
    let steps = 0;
    for (let run = 0; run < options.scrollRuns; run += 1) {
      await openToFirstPaint(page, side, await side.prepare(kLongPaper, false), options.timeoutMs);
      const reached = await scrollToPage(page, side, kScrollTarget, options.timeoutMs);
      toTarget.push(reached.ms);
      steps = reached.steps;
    }

    await openToFirstPaint(page, side, await side.prepare(kLongPaper, false), options.timeoutMs);
    const cdp = await context.newCDPSession(page);
    try {
      await cdp.send('Performance.enable');
      const atFirstPage = await memoryNow(cdp, page);
      const whole = await scrollToPage(page, side, kLongPaper, Math.max(options.timeoutMs, 120000));
      const atEnd = await memoryNow(cdp, page);
      return { opening, inApp, toTarget: summarizeTimes(toTarget), steps, atFirstPage, atEnd, wholeMs: whole.ms };
    } finally {
      await cdp.detach();
    }
  } finally {
    await page.close();
  }
}

/**
 * Measures one side; a failure becomes a line of the report instead of ending the bench.
 * @param {BrowserContext} context
 * @param {Side} side
 * @param {Options} options
 * @returns {Promise<{ value: Awaited<ReturnType<typeof measureSide>> } | { failure: string }>}
 */
async function attemptSide(context, side, options) {
  try {
    return { value: await measureSide(context, side, options) };
  } catch (error) {
    return { failure: `${side.name}: not measured: ${error instanceof Error ? error.message : String(error)}` };
  }
}

// ---- The report.

const ms = (/** @type {number | undefined} */ value) =>
  value === undefined || !Number.isFinite(value) ? 'n/a' : `${value.toFixed(0)} ms`;
const mib = (/** @type {number | undefined} */ bytes) =>
  bytes === undefined || !Number.isFinite(bytes) ? 'n/a' : `${(bytes / 1048576).toFixed(1)} MiB`;
/** @param {{ count: number, megapixels: number } | undefined} c */
const canvases = (c) => (c === undefined ? 'n/a' : `${c.count} (${c.megapixels.toFixed(1)} MP)`);

/**
 * @typedef {Awaited<ReturnType<typeof measureSide>>} SideFigures
 */

/**
 * The headline figures for the combined table, each against pdf.js's own viewer.
 * @param {SideFigures | undefined} ours
 * @param {SideFigures | undefined} reference
 */
function recordReaderFigures(ours, reference) {
  const vsViewer = (/** @type {string} */ figure, /** @type {number | undefined} */ o, /** @type {number | undefined} */ r) =>
    recordFigure({
      figure,
      side: 'website (Chromium)',
      value: o ?? null,
      unit: 'ms',
      reference: r ?? null,
      referenceName: 'pdf.js viewer',
      aim: 'ratio ≤ 1.0',
    });
  vsViewer('reader, 30 pages opened in the page from the cache', ours?.inApp.get(30)?.fromCache.median, reference?.inApp.get(30)?.fromCache.median);
  vsViewer(`reader, ${kLongPaper} pages scrolled to page ${kScrollTarget}`, ours?.toTarget.median, reference?.toTarget.median);
}

/**
 * @param {SideFigures | undefined} ours
 * @param {SideFigures | undefined} reference
 * @param {Options} options
 */
function reportLines(ours, reference, options) {
  const verdict = (/** @type {boolean | null} */ met) => (met === null ? 'n/a' : met ? 'met' : 'not met');
  /** @type {string[][]} */
  const rows = [['', 'ours', 'pdf.js viewer', 'ours/pdf.js', 'aim (ours)']];
  for (const pages of kSizes) {
    for (const [label, key] of /** @type {const} */ ([
      ['from the service', 'fromService'],
      ['from the cache', 'fromCache'],
    ])) {
      const o = ours?.opening.get(pages)?.[key].median;
      const r = reference?.opening.get(pages)?.[key].median;
      const aim =
        pages === 30 && key === 'fromCache'
          ? `< ${kAim.cachedOpenMs} ms: ${verdict(o === undefined ? null : o < kAim.cachedOpenMs)}`
          : '';
      const figure = `${pages} pages: page load to first page painted, ${label} (median)`;
      rows.push([figure, ms(o), ms(r), ratioText(o, r), aim]);
    }
  }
  for (const pages of kSizes) {
    for (const [label, key] of /** @type {const} */ ([
      ['from the service', 'fromService'],
      ['from the cache', 'fromCache'],
    ])) {
      const o = ours?.inApp.get(pages)?.[key].median;
      const r = reference?.inApp.get(pages)?.[key].median;
      const aim =
        pages === 30 && key === 'fromCache'
          ? `< ${kAim.cachedOpenMs} ms: ${verdict(o === undefined ? null : o < kAim.cachedOpenMs)}`
          : '';
      rows.push([`${pages} pages: opened in the page, ${label} (median)`, ms(o), ms(r), ratioText(o, r), aim]);
    }
  }
  const oTarget = ours?.toTarget.median;
  const rTarget = reference?.toTarget.median;
  rows.push([
    `${kLongPaper} pages: scrolling to page ${kScrollTarget} painted (median)`,
    ms(oTarget),
    ms(rTarget),
    ratioText(oTarget, rTarget),
    '',
  ]);
  const growth = (/** @type {SideFigures | undefined} */ side) =>
    side ? side.atEnd.heapBytes / side.atFirstPage.heapBytes : undefined;
  const oGrowth = growth(ours);
  const rGrowth = growth(reference);
  rows.push(
    [
      `${kLongPaper} pages: JS heap after the first page`,
      mib(ours?.atFirstPage.heapBytes),
      mib(reference?.atFirstPage.heapBytes),
      ratioText(ours?.atFirstPage.heapBytes, reference?.atFirstPage.heapBytes),
      '',
    ],
    [
      `${kLongPaper} pages: JS heap after scrolling the whole paper`,
      mib(ours?.atEnd.heapBytes),
      mib(reference?.atEnd.heapBytes),
      ratioText(ours?.atEnd.heapBytes, reference?.atEnd.heapBytes),
      '',
    ],
    [
      `  growth, whole paper / first page`,
      oGrowth === undefined ? 'n/a' : `${oGrowth.toFixed(2)}×`,
      rGrowth === undefined ? 'n/a' : `${rGrowth.toFixed(2)}×`,
      ratioText(oGrowth, rGrowth),
      `within ${kAim.memoryGrowth}×: ${verdict(oGrowth === undefined ? null : oGrowth <= kAim.memoryGrowth)}`,
    ],
    [
      `${kLongPaper} pages: canvases after the first page (pixels)`,
      canvases(ours?.atFirstPage),
      canvases(reference?.atFirstPage),
      ratioText(ours?.atFirstPage.megapixels, reference?.atFirstPage.megapixels),
      '',
    ],
    [
      `${kLongPaper} pages: canvases after the whole paper (pixels)`,
      canvases(ours?.atEnd),
      canvases(reference?.atEnd),
      ratioText(ours?.atEnd.megapixels, reference?.atEnd.megapixels),
      '',
    ],
  );
  /** @param {TimeSummary | undefined} s */
  const spread = (s) => (s === undefined ? 'n/a' : `${ms(s.min)}–${ms(s.max)}`);
  const detail = (/** @type {string} */ name, /** @type {SideFigures | undefined} */ side) =>
    side
      ? `  ${name}: ${kSizes
          .map((pages) => {
            const o = side.opening.get(pages);
            const i = side.inApp.get(pages);
            return (
              `${pages} pages loaded from the service ${spread(o?.fromService)}, ` +
              `from the cache ${spread(o?.fromCache)}, ` +
              `opened in the page from the service ${spread(i?.fromService)}, from the cache ${spread(i?.fromCache)}`
            );
          })
          .join('; ')}; to page ${kScrollTarget} ${spread(side.toTarget)} in ${side.steps} steps; ` +
        `whole paper scrolled in ${(side.wholeMs / 1000).toFixed(1)} s`
      : `  ${name}: no figures`;
  return [
    table(rows),
    `  ranges (min–max of ${options.runs} opening and ${options.scrollRuns} scrolling runs):`,
    detail('ours', ours),
    detail('pdf.js viewer', reference),
  ];
}

/** @param {number} pages */
const otherSize = (pages) => /** @type {number} */ (kSizes.find((size) => size !== pages));

/**
 * Our reader: a cold open deletes the PDF cache (from a page of the site) first.
 * @param {BrowserContext} context
 * @param {string} site
 * @param {Map<number, number>} ids
 * @returns {Side}
 */
function ourSide(context, site, ids) {
  const paperAddress = (/** @type {number} */ pages) => new URL(`app/paper/${ids.get(pages)}`, site).href;
  const deleteCache = async () => {
    const page = context.pages().find((p) => p.url().startsWith(site));
    if (!page) throw new Error('no page of the site is open to delete the PDF cache from');
    const outcome = await page.evaluate(
      (name) =>
        new Promise((resolve) => {
          const request = indexedDB.deleteDatabase(name);
          request.onsuccess = () => resolve('deleted');
          request.onerror = () => resolve(`failed: ${request.error?.message ?? '?'}`);
          request.onblocked = () => setTimeout(() => resolve('blocked by an open connection'), 5000);
        }),
      'vellumora-pdf-cache',
    );
    if (outcome !== 'deleted') throw new Error(`deleting the PDF cache: ${outcome}`);
  };
  return {
    name: 'our reader',
    container: '.rd-column',
    pageSelector: (page) => `.rd-page[data-page="${page}"]`,
    prepare: async (pages, cold) => {
      if (cold) await deleteCache();
      return paperAddress(pages);
    },
    prepareSwitch: async (pages, cold) => {
      if (cold) await deleteCache();
      return { from: paperAddress(otherSize(pages)), open: { route: `/app/paper/${ids.get(pages)}` } };
    },
    failure: (page) =>
      page.evaluate(() => {
        const failed = document.querySelector('.rd-overlay-failed');
        if (failed) return `the reader failed: ${failed.textContent ?? ''}`;
        return location.pathname === '/login' ? 'sent to the sign-in page' : null;
      }),
  };
}

/**
 * pdf.js's viewer: a cold open asks for the file under an address not asked for before; a warm one
 * reuses the address of the last cold open of the same file, which Chromium's HTTP cache holds.
 * @param {string} url the reference server
 * @returns {Side}
 */
function referenceSide(url) {
  /** @type {Map<number, string>} */
  const files = new Map();
  const fileFor = (/** @type {number} */ pages, /** @type {boolean} */ cold) => {
    let file = files.get(pages);
    if (cold || file === undefined) {
      file = `/files/${fileName(pages)}?load=${randomUUID()}`;
      files.set(pages, file);
    }
    return file;
  };
  const viewerAddress = (/** @type {string} */ file) => new URL(`?file=${encodeURIComponent(file)}`, url).href;
  return {
    name: 'pdf.js viewer',
    container: '#viewerContainer',
    pageSelector: (page) => `.page[data-page-number="${page}"]`,
    prepare: async (pages, cold) => viewerAddress(fileFor(pages, cold)),
    prepareSwitch: async (pages, cold) => ({
      from: viewerAddress(fileFor(otherSize(pages), false)),
      open: { file: fileFor(pages, cold) },
    }),
    failure: (page) =>
      page.evaluate(() => {
        const state = /** @type {Window & { vmrReference?: { failure: string | null } }} */ (window).vmrReference;
        return state?.failure ? `the viewer failed: ${state.failure}` : null;
      }),
  };
}

async function main() {
  const options = parseReaderOptions(process.argv.slice(2));
  for (const file of [serviceBinary, path.join(webRoot, 'index.html'), path.join(kPdfjsRoot, 'web/pdf_viewer.mjs')]) {
    if (!existsSync(file)) throw new Error(`${path.relative(root, file)} is missing (make build)`);
  }
  const { makePdf } = /** @type {{ makePdf: (options: { title: string, pages: number }) => Buffer }} */ (
    await import(kPdfWriter)
  );
  /** @type {Map<number, Buffer>} */
  const pdfs = new Map(kSizes.map((pages) => [pages, makePdf({ title: `Reader bench, ${pages} pages`, pages })]));
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vellumora-reader-bench-'));
  // A password of this run only: the account lives as long as the data directory.
  const password = randomBytes(18).toString('base64url');
  /** @type {import('./lib/website.mjs').Website | null} */
  let website = null;
  /** @type {{ url: string, stop: () => Promise<void> } | null} */
  let reference = null;
  /** @type {import('playwright-core').Browser | null} */
  let browser = null;
  try {
    website = await startWebsite({ serviceBinary, webRoot, dataDir });
    if (website.rootPid === null) throw new Error(`${path.relative(root, serviceBinary)} did not start`);
    const site = website.url;
    const ids = await preparePapers(site, password, pdfs);
    reference = await startReferenceServer(new Map([...pdfs].map(([pages, bytes]) => [fileName(pages), bytes])));

    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'],
    });
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    await context.addInitScript(installReaderBench);
    const signIn = await context.newPage();
    await signInInPage(signIn, site, kEmail, password);

    const oursResult = await attemptSide(context, ourSide(context, site, ids), options);
    await signIn.close();
    const referenceResult = await attemptSide(context, referenceSide(reference.url), options);

    const lines = [
      `PDF reader vs pdf.js ${JSON.parse(readFileSync(path.join(kPdfjsRoot, 'package.json'), 'utf8')).version} ` +
        `PDFViewer in Chromium ${browser.version()}, 1280×820, text-only papers of ${kSizes.join(' and ')} pages ` +
        `shown at the same page size;`,
      `served by ${website.description}; load average ${loadAverage()}`,
      ...reportLines(
        'value' in oursResult ? oursResult.value : undefined,
        'value' in referenceResult ? referenceResult.value : undefined,
        options,
      ),
      ...[oursResult, referenceResult].flatMap((result) => ('failure' in result ? [`  ${result.failure}`] : [])),
    ];
    process.stdout.write(`${lines.join('\n')}\n`);
    recordReaderFigures(
      'value' in oursResult ? oursResult.value : undefined,
      'value' in referenceResult ? referenceResult.value : undefined,
    );
  } finally {
    await browser?.close();
    await reference?.stop();
    await website?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    process.stderr.write(`reader bench: ${error instanceof Error ? error.message : String(error)}\n`);
    process.exitCode = 1;
  });
}
