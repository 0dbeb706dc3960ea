#!/usr/bin/env node
// How the library copes with a large group, end to end: vmr_seed_library fills a fresh data
// directory with an account, a group of 10 000 papers and a small group; the real service serves it
// with the interface build; Debian's Chromium signs in through the sign-in page and opens the group.
// Prints each figure beside its aim; never fails on a time. Exits non-zero only when nothing could be
// measured (no build, no seed, no service).
//
//   node bench/library.mjs [--runs N] [--papers N] [--keystrokes N] [--http-runs N] [--timeout-ms N]
//
// Figures:
// - the list over HTTP: GET /api/groups/{id}/papers from this process, median and p95, with the
//   Accept-Encoding Chromium sends (Brotli among them), with gzip alone and uncompressed;
// - opening the group: from an in-app navigation to /app/group/<id> (coming from the small group, as
//   a click in the group tree or the back button does) to the frame that shows its first row painted;
//   once on a fresh page (rows from the service) and once more after switching away and back (rows
//   from the list's cache); and a page load of the address, from navigation start;
// - a filter keystroke: from the keydown in the filter box to the frame that shows the changed rows;
//   each keystroke changes the first row (a character into the empty box, then Backspace);
// - the JS heap after a garbage collection with the first rows shown and again after scrolling the
//   list to its end (the last paper's row rendered).
//
// The page is read through few, fixed hooks: the paper rows are table rows labelled "打开「<file
// name>」阅读", the filter box has the placeholder kFilterPlaceholder, and the list renders more rows
// when its end comes into view. "Painted" is taken at the first task after the animation frame that
// follows the change.

/// <reference lib="dom" />

import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { once } from 'node:events';
import http from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { recordFigure } from './lib/figures.mjs';
import {
  filterKeystrokes,
  kRowLabelPrefix,
  parseListedPapers,
  parseSeedOutput,
  rowLabel,
} from './lib/library_data.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { summarizeTimes } from './lib/stats.mjs';
import { within } from './lib/timeout.mjs';
import { signInInPage, startWebsite } from './lib/website.mjs';
import { chromiumPath, loadAverage, repoRoot as root, serviceBinary, webRoot } from './lib/workplace.mjs';

/** @typedef {import('./lib/library_data.mjs').ListedPaper} ListedPaper */
/** @typedef {import('./lib/library_data.mjs').SeededGroup} SeededGroup */
/** @typedef {import('./lib/stats.mjs').TimeSummary} TimeSummary */
/** @typedef {import('playwright-core').Page} Page */

const kSeedTool = path.join(root, 'build/service/vmr_seed_library');
const kEmail = 'library-bench@example.com';
const kFilterPlaceholder = '搜索文件名、标题、中文标题、作者或 DOI';
const kRowSelector = ['tr', '[role="row"]'].map((row) => `${row}[aria-label^="${kRowLabelPrefix}"]`).join(', ');
const kFirstRenderedRows = 200; // the list holds this many rows at first, and after each query; it renders at most these
const kWarmUpRequests = 3;
const kMinTimedRequests = 3;
const kRequestBudgetMs = 60000; // for the timed requests of one encoding
// Accept-Encoding values: what Chromium sends, then gzip alone, then none.
/** @type {Array<[string, string]>} */
const kEncodings = [
  ['as Chromium asks', 'gzip, deflate, br, zstd'],
  ['gzip', 'gzip'],
  ['uncompressed', 'identity'],
];
const kSeedTimeoutMs = 180000;
const kAim = { listMs: 50, openMs: 150, keystrokeP95Ms: 30, heapGrowth: 1.2, scrollEndMs: 2000 };

/**
 * @typedef {{ runs: number, papers: number, keystrokes: number, httpRuns: number, timeoutMs: number }} Options
 */

/**
 * @param {string[]} argv
 * @returns {Options}
 */
export function parseOptions(argv) {
  return parseWholeNumberOptions(
    argv,
    { runs: 7, papers: 10000, keystrokes: 20, httpRuns: 20, timeoutMs: 60000 },
    {
      '--runs': ['runs', 1, 100],
      '--papers': ['papers', 250, 1000000],
      '--keystrokes': ['keystrokes', 2, 200],
      '--http-runs': ['httpRuns', 1, 1000],
      '--timeout-ms': ['timeoutMs', 1000, 600000],
    },
  );
}

// ---- The library: seeded, served, listed over HTTP.

/**
 * Runs the seed tool on an empty data directory; the password goes through its standard input.
 * @param {string} dataDir
 * @param {string} password
 * @param {number} papers
 */
async function seedLibrary(dataDir, password, papers) {
  const child = spawn(kSeedTool, [dataDir, kEmail, String(papers)], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.on('error', () => {}); // surfaces as the exit below
  child.stdin.end(`${password}\n`);
  const exited = once(child, 'close').then(([code]) => code);
  const code = await within(exited, kSeedTimeoutMs, 'timeout');
  if (code === 'timeout') {
    child.kill('SIGKILL');
    throw new Error(`the seed tool did not finish within ${kSeedTimeoutMs / 1000} s`);
  }
  if (code !== 0) throw new Error(`the seed tool failed (exit ${code}): ${stderr.trim()}`);
  return parseSeedOutput(stdout);
}

/**
 * @param {string} site the website's address, ending in "/"
 * @param {string} password
 * @returns {Promise<string>} an access token
 */
async function signInOverHttp(site, password) {
  const answer = await fetch(new URL('api/auth/login', site), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: kEmail, password, client: 'web' }),
    signal: AbortSignal.timeout(30000),
  });
  const body = /** @type {{ access_token?: unknown, detail?: unknown }} */ (await answer.json());
  if (!answer.ok || typeof body.access_token !== 'string') {
    throw new Error(`signing in over HTTP failed (HTTP ${answer.status}: ${String(body.detail ?? '')})`);
  }
  return body.access_token;
}

/**
 * @param {string} site
 * @param {string} token
 * @param {number} groupId
 * @returns {Promise<string>} the answer's text
 */
async function getPapers(site, token, groupId) {
  const answer = await fetch(new URL(`api/groups/${groupId}/papers`, site), {
    headers: { authorization: `Bearer ${token}` },
    signal: AbortSignal.timeout(120000),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`listing group ${groupId} failed (HTTP ${answer.status})`);
  return text;
}

const keepAlive = new http.Agent({ keepAlive: true, maxSockets: 1 });

/**
 * One list request with the given Accept-Encoding, the answer read to its end as it came (not
 * decoded).
 * @param {URL} address
 * @param {string} token
 * @param {string} encoding
 * @returns {Promise<{ bytes: number, encoding: string }>}
 */
function getEncoded(address, token, encoding) {
  return new Promise((resolve, reject) => {
    const request = http.get(
      address,
      { agent: keepAlive, headers: { authorization: `Bearer ${token}`, 'accept-encoding': encoding }, timeout: 120000 },
      (response) => {
        let bytes = 0;
        response.on('data', (chunk) => (bytes += chunk.length));
        response.on('end', () => {
          if (response.statusCode !== 200) reject(new Error(`the list answered HTTP ${response.statusCode}`));
          else resolve({ bytes, encoding: String(response.headers['content-encoding'] ?? 'none') });
        });
        response.on('error', reject);
      },
    );
    request.on('timeout', () => request.destroy(new Error('the list did not answer within 120 s')));
    request.on('error', reject);
  });
}

/**
 * The list's answer time over HTTP for each Accept-Encoding: a few untimed requests, then `runs`
 * timed ones, fewer (at least kMinTimedRequests) when they take longer than kRequestBudgetMs.
 * @param {string} site
 * @param {string} token
 * @param {number} groupId
 * @param {number} runs
 */
async function timeListing(site, token, groupId, runs) {
  const address = new URL(`api/groups/${groupId}/papers`, site);
  const results = [];
  for (const [label, encoding] of kEncodings) {
    const warmUpStart = performance.now();
    for (let i = 0; i < kWarmUpRequests && performance.now() - warmUpStart < kRequestBudgetMs / 10; i += 1) {
      await getEncoded(address, token, encoding);
    }
    /** @type {number[]} */
    const times = [];
    let answer = { bytes: 0, encoding: '' };
    const start = performance.now();
    while (times.length < runs && (times.length < kMinTimedRequests || performance.now() - start < kRequestBudgetMs)) {
      const before = performance.now();
      answer = await getEncoded(address, token, encoding);
      times.push(performance.now() - before);
    }
    results.push({ label, times: summarizeTimes(times), ...answer });
  }
  return results;
}

// ---- In the page.

/**
 * @typedef {{ seen: number, painted: number }} Shown
 * @typedef {object} PageBench
 * @property {(Shown & { label: string }) | null} firstRow the first paper row this document showed
 * @property {number | null} keydownAt
 * @property {Promise<Shown> | null} pending
 * @property {(label: string, timeoutMs: number) => Promise<Shown>} watch resolves once the first paper
 *   row carries `label`
 * @property {() => number} rowCount paper rows in the document
 */

/**
 * Installed in every document before its own scripts (an init script), as `window.vmrBench`.
 * @param {string} selector the paper rows
 */
function installPageBench(selector) {
  /** @param {(at: number) => void} callback called at the first task after the next frame */
  const afterPaint = (callback) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => callback(performance.now());
      channel.port2.postMessage(null);
    });
  const firstLabel = () => document.querySelector(selector)?.getAttribute('aria-label') ?? null;
  const watched = {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['aria-label'],
  };

  /** @type {PageBench} */
  const bench = {
    firstRow: null,
    keydownAt: null,
    pending: null,
    watch: (label, timeoutMs) =>
      new Promise((resolve, reject) => {
        /** @type {MutationObserver | undefined} */
        let observer;
        /** @type {ReturnType<typeof setTimeout> | undefined} */
        let timer;
        const check = () => {
          if (firstLabel() !== label) return false;
          observer?.disconnect();
          clearTimeout(timer);
          const seen = performance.now();
          afterPaint((painted) => resolve({ seen, painted }));
          return true;
        };
        if (check()) return;
        observer = new MutationObserver(check);
        observer.observe(document, watched);
        timer = setTimeout(() => {
          observer?.disconnect();
          reject(new Error(`no paper row "${label}" came first within ${timeoutMs} ms (first: ${firstLabel()})`));
        }, timeoutMs);
      }),
    rowCount: () => document.querySelectorAll(selector).length,
  };
  /** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench = bench;

  const firstRowObserver = new MutationObserver(() => {
    const label = firstLabel();
    if (label === null) return;
    firstRowObserver.disconnect();
    const seen = performance.now();
    afterPaint((painted) => {
      bench.firstRow = { label, seen, painted };
    });
  });
  firstRowObserver.observe(document, watched);
  // The keystroke's own time stamp: when the browser took the key, before any queueing in the page.
  addEventListener(
    'keydown',
    (event) => {
      const now = performance.now();
      bench.keydownAt = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
    },
    true,
  );
}

/**
 * Loads `address` and gives the time from navigation start to the painted first row, which must be
 * `label`'s.
 * @param {Page} page
 * @param {string} address
 * @param {string} label
 * @param {number} timeoutMs
 */
async function loadPage(page, address, label, timeoutMs) {
  await page.goto(address);
  try {
    await page.waitForFunction(
      () => /** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench?.firstRow != null,
      undefined,
      { timeout: timeoutMs },
    );
  } catch {
    throw new Error(`${new URL(address).pathname} showed no paper row (${kRowSelector}) within ${timeoutMs} ms`);
  }
  const first = await page.evaluate(() => /** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench?.firstRow);
  if (first?.label !== label) throw new Error(`${address} showed "${first?.label}" first instead of "${label}"`);
  return first.painted;
}

/**
 * Navigates inside the page (pushes the address and tells the router, as the back button does) and
 * gives the time until the painted first row is `label`'s.
 * @param {Page} page
 * @param {string} pathname
 * @param {string} label
 * @param {number} timeoutMs
 */
function switchGroup(page, pathname, label, timeoutMs) {
  return page.evaluate(
    async ({ pathname, label, timeoutMs }) => {
      const bench = /** @type {PageBench} */ (/** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench);
      const start = performance.now();
      const shown = bench.watch(label, timeoutMs);
      const state = /** @type {{ idx?: unknown } | null} */ (history.state);
      const idx = typeof state?.idx === 'number' ? state.idx + 1 : 0;
      history.pushState({ usr: null, key: `bench${Date.now()}`, idx }, '', pathname);
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
      return (await shown).painted - start;
    },
    { pathname, label, timeoutMs },
  );
}

/**
 * Presses `key` in the focused filter box and gives the time from its keydown to the painted frame
 * whose first row is `label`'s.
 * @param {Page} page
 * @param {string} key
 * @param {string} label
 * @param {number} timeoutMs
 */
async function timeKeystroke(page, key, label, timeoutMs) {
  await page.evaluate(
    ({ label, timeoutMs }) => {
      const bench = /** @type {PageBench} */ (/** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench);
      bench.keydownAt = null;
      bench.pending = bench.watch(label, timeoutMs);
      bench.pending.catch(() => {}); // read below
    },
    { label, timeoutMs },
  );
  await page.keyboard.press(key);
  return page.evaluate(async () => {
    const bench = /** @type {PageBench} */ (/** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench);
    const shown = await /** @type {Promise<Shown>} */ (bench.pending);
    if (bench.keydownAt === null) throw new Error('the keystroke reached no keydown listener');
    return shown.painted - bench.keydownAt;
  });
}

/** @param {Page} page */
const rowCount = (page) =>
  page.evaluate(() =>
    /** @type {PageBench} */ (/** @type {Window & { vmrBench?: PageBench }} */ (window).vmrBench).rowCount(),
  );

// ---- The measurements.

/**
 * @typedef {{ big: SeededGroup, small: SeededGroup, bigPapers: ListedPaper[], smallPapers: ListedPaper[] }} Library
 */

/**
 * @param {Page} page
 * @param {string} site
 * @param {Library} library
 * @param {Options} options
 */
async function measureOpening(page, site, library, options) {
  const bigPath = `/app/group/${library.big.id}`;
  const smallPath = `/app/group/${library.small.id}`;
  const bigLabel = rowLabel(/** @type {ListedPaper} */ (library.bigPapers[0]).filename);
  const smallLabel = rowLabel(/** @type {ListedPaper} */ (library.smallPapers[0]).filename);
  /** @type {number[]} */ const pageLoad = [];
  /** @type {number[]} */ const fromService = [];
  /** @type {number[]} */ const fromCache = [];
  for (let run = 0; run < options.runs; run += 1) {
    pageLoad.push(await loadPage(page, new URL(bigPath, site).href, bigLabel, options.timeoutMs));
    // A fresh page holds no cached rows: the first switch to the group waits for the service.
    await loadPage(page, new URL(smallPath, site).href, smallLabel, options.timeoutMs);
    fromService.push(await switchGroup(page, bigPath, bigLabel, options.timeoutMs));
    await switchGroup(page, smallPath, smallLabel, options.timeoutMs);
    fromCache.push(await switchGroup(page, bigPath, bigLabel, options.timeoutMs));
  }
  return {
    pageLoad: summarizeTimes(pageLoad),
    fromService: summarizeTimes(fromService),
    fromCache: summarizeTimes(fromCache),
  };
}

/**
 * @param {Page} page
 * @param {string} site
 * @param {Library} library
 * @param {Options} options
 */
async function measureFilter(page, site, library, options) {
  const keystrokes = filterKeystrokes(library.bigPapers, options.keystrokes);
  if (keystrokes.length === 0) throw new Error('no character changes the first row of the list');
  const first = /** @type {ListedPaper} */ (library.bigPapers[0]);
  await loadPage(page, new URL(`/app/group/${library.big.id}`, site).href, rowLabel(first.filename), options.timeoutMs);
  const box = page.getByPlaceholder(kFilterPlaceholder, { exact: true });
  await box.click({ timeout: options.timeoutMs });
  /** @type {number[]} */
  const times = [];
  /** @type {string[]} */
  const mismatches = [];
  for (const keystroke of keystrokes) {
    times.push(await timeKeystroke(page, keystroke.key, rowLabel(keystroke.firstFilename), options.timeoutMs));
    const expected = Math.min(kFirstRenderedRows, keystroke.matching);
    const rendered = await rowCount(page);
    // A windowed list renders fewer rows than it lists, never more, and never none of a match.
    if (rendered > expected || (expected > 0 && rendered === 0)) {
      mismatches.push(`"${keystroke.query}": ${rendered} rows rendered, at most ${expected} expected`);
    }
  }
  const typed = keystrokes.filter((k) => k.key !== 'Backspace').map((k) => `${k.key} (${k.matching})`);
  return { times: summarizeTimes(times), typed, mismatches };
}

/**
 * @param {import('playwright-core').CDPSession} cdp
 * @returns {Promise<{ heapBytes: number, nodes: number }>}
 */
async function heapAfterCollection(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const metric = (/** @type {string} */ name) => metrics.find((m) => m.name === name)?.value ?? NaN;
  return { heapBytes: metric('JSHeapUsedSize'), nodes: metric('Nodes') };
}

/**
 * Scrolls the list to its bottom until the last paper's row is rendered. A list that
 * renders only the rows near the visible area keeps few rows at a time, so progress is the label of
 * the last rendered row changing, not the count growing.
 * @param {Page} page
 * @param {string} lastLabel the row label of the group's last paper
 * @param {number} timeoutMs for each step
 */
async function scrollToEnd(page, lastLabel, timeoutMs) {
  const lastRendered = () =>
    page.evaluate((selector) => {
      const rows = document.querySelectorAll(selector);
      return rows[rows.length - 1]?.getAttribute('aria-label') ?? '';
    }, kRowSelector);
  for (let last = await lastRendered(); last !== lastLabel; last = await lastRendered()) {
    // As a drag of the scroll bar to its end does: the list's scroll container to its bottom.
    await page.evaluate((selector) => {
      const rows = document.querySelectorAll(selector);
      const row = rows[rows.length - 1];
      let box = row?.parentElement ?? null;
      while (box !== null && box.scrollHeight <= box.clientHeight) box = box.parentElement;
      if (box !== null) box.scrollTop = box.scrollHeight;
      else row?.scrollIntoView({ block: 'end' });
    }, kRowSelector);
    try {
      await page.waitForFunction(
        ({ selector, last }) => {
          const rows = document.querySelectorAll(selector);
          return (rows[rows.length - 1]?.getAttribute('aria-label') ?? '') !== last;
        },
        { selector: kRowSelector, last },
        { timeout: timeoutMs },
      );
    } catch {
      throw new Error(`scrolling to the end stopped at "${last}"`);
    }
  }
}

/**
 * @param {Page} page
 * @param {string} site
 * @param {Library} library
 * @param {Options} options
 */
async function measureMemory(page, site, library, options) {
  const first = /** @type {ListedPaper} */ (library.bigPapers[0]);
  await loadPage(page, new URL(`/app/group/${library.big.id}`, site).href, rowLabel(first.filename), options.timeoutMs);
  await page.waitForTimeout(500); // work the first rows set off (images, idle callbacks) settles
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('Performance.enable');
    const atFirstRows = await heapAfterCollection(cdp);
    const firstRows = await rowCount(page);
    const start = performance.now();
    const lastPaper = /** @type {ListedPaper} */ (library.bigPapers[library.bigPapers.length - 1]);
    await scrollToEnd(page, rowLabel(lastPaper.filename), options.timeoutMs);
    const scrollMs = performance.now() - start;
    await page.waitForTimeout(500);
    const atEnd = await heapAfterCollection(cdp);
    return { atFirstRows, firstRows, atEnd, endRows: await rowCount(page), scrollMs };
  } finally {
    await cdp.detach();
  }
}

// ---- The report.

const ms = (/** @type {number} */ value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
const mib = (/** @type {number} */ bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const times = (/** @type {TimeSummary} */ s) =>
  `median ${ms(s.median)}, p95 ${ms(s.p95)} (min ${ms(s.min)}, max ${ms(s.max)})`;

/**
 * @param {number} limit
 * @param {number} value the figure the aim judges
 * @param {string} [which] what is judged, when not the median
 */
const aim = (limit, value, which = '') => `(aim: ${which}under ${limit} ms: ${value < limit ? 'met' : 'not met'})`;

/** @param {Awaited<ReturnType<typeof timeListing>>} listing */
function listingLines(listing) {
  return [
    `  list over HTTP, GET /api/groups/{id}/papers, by Accept-Encoding:`,
    ...listing.map(
      ({ label, times: taken, bytes, encoding }) =>
        `    ${label.padEnd(17)} ${times(taken)}, ${taken.runs} runs, ${(bytes / 1e6).toFixed(2)} MB ${encoding}` +
        `   ${aim(kAim.listMs, taken.median)}`,
    ),
  ];
}

/** @param {Awaited<ReturnType<typeof measureOpening>>} opening */
function openingLines({ fromService, fromCache, pageLoad }) {
  return [
    `  opening the group to its first rows painted, ${fromService.runs} runs:`,
    `    switch from another group, rows from the service   ${times(fromService)}` +
      `   ${aim(kAim.openMs, fromService.median)}`,
    `    switch back, rows from the list's cache             ${times(fromCache)}` +
      `   ${aim(kAim.openMs, fromCache.median)}`,
    `    page load of /app/group/<id>, from navigation start ${times(pageLoad)}`,
  ];
}

/** @param {Awaited<ReturnType<typeof measureFilter>>} filter */
function filterLines({ times: keystrokes, typed, mismatches }) {
  return [
    `  filter keystroke to the changed rows painted, ${keystrokes.runs} keystrokes:`,
    `    ${times(keystrokes)}   ${aim(kAim.keystrokeP95Ms, keystrokes.p95, 'p95 ')}`,
    `    typed into the empty box, each followed by Backspace (matching rows): ${typed.join(', ')}`,
    ...mismatches.map((text) => `    note: ${text}`),
  ];
}

/** @param {Awaited<ReturnType<typeof measureMemory>>} memory */
function memoryLines({ atFirstRows, firstRows, atEnd, endRows, scrollMs }) {
  return [
    `  JS heap after garbage collection (aim: flat while scrolling to the end):`,
    `    first rows (${firstRows} rendered)   ${mib(atFirstRows.heapBytes)}, ${atFirstRows.nodes} DOM nodes`,
    `    at the end (${endRows} rendered)   ${mib(atEnd.heapBytes)}, ${atEnd.nodes} DOM nodes` +
      `, reached in ${(scrollMs / 1000).toFixed(1)} s`,
    `    ratio end / first rows   ${(atEnd.heapBytes / atFirstRows.heapBytes).toFixed(2)}`,
  ];
}

/**
 * A measurement's lines, or the line saying why it is missing (none when it was skipped).
 * @template T
 * @param {{ value: T } | { failure: string }} result
 * @param {(value: T) => string[]} render
 * @returns {string[]}
 */
function sectionLines(result, render) {
  if ('value' in result) return render(result.value);
  return result.failure ? [`  ${result.failure}`] : [];
}

/**
 * Runs one measurement; a failure becomes a line of the report instead of ending the bench.
 * @template T
 * @param {string} what
 * @param {() => Promise<T>} measure
 * @returns {Promise<{ value: T } | { failure: string }>}
 */
async function attempt(what, measure) {
  try {
    return { value: await measure() };
  } catch (error) {
    return { failure: `${what}: not measured: ${error instanceof Error ? error.message : String(error)}` };
  }
}

/**
 * The headline figures for the combined table (the aims are the references: nothing else compares).
 * @param {Awaited<ReturnType<typeof timeListing>>} listing
 * @param {{ value: Awaited<ReturnType<typeof measureOpening>> } | { failure: string }} opening
 * @param {{ value: Awaited<ReturnType<typeof measureFilter>> } | { failure: string }} filter
 * @param {{ value: Awaited<ReturnType<typeof measureMemory>> } | { failure: string }} memory
 */
function recordLibraryFigures(listing, opening, filter, memory) {
  const side = 'website (Chromium)';
  const vsAim = (/** @type {string} */ figure, /** @type {number | null} */ value, /** @type {string} */ unit, /** @type {number} */ aim, prefix = '') =>
    recordFigure({ figure, side, value, unit, reference: aim, referenceName: 'aim', aim: `${prefix}< ${aim}${unit === '×' ? '×' : ` ${unit}`}` });
  const gzip = listing.find(({ label }) => label === 'gzip');
  vsAim('list endpoint, gzip (median)', gzip?.times.median ?? null, 'ms', kAim.listMs);
  vsAim('switch to the big group, first rows (median)', 'value' in opening ? opening.value.fromService.median : null, 'ms', kAim.openMs);
  vsAim('filter keystroke to rows painted (p95)', 'value' in filter ? filter.value.times.p95 : null, 'ms', kAim.keystrokeP95Ms);
  const heap = 'value' in memory ? memory.value.atEnd.heapBytes / memory.value.atFirstRows.heapBytes : null;
  vsAim('JS heap scrolled to the end ÷ first rows', heap, '×', kAim.heapGrowth);
  vsAim('scrolling the list to its end', 'value' in memory ? memory.value.scrollMs : null, 'ms', kAim.scrollEndMs);
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  for (const [file, hint] of [
    [kSeedTool, 'cmake --build build --target vmr_seed_library'],
    [serviceBinary, 'make build'],
    [path.join(webRoot, 'index.html'), 'make build'],
  ]) {
    if (!existsSync(/** @type {string} */ (file)))
      throw new Error(`${path.relative(root, /** @type {string} */ (file))} is missing (${hint})`);
  }
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vellumora-library-bench-'));
  // A password of this run only: the account lives as long as the data directory.
  const password = randomBytes(18).toString('base64url');
  /** @type {import('./lib/website.mjs').Website | null} */
  let website = null;
  /** @type {import('playwright-core').Browser | null} */
  let browser = null;
  try {
    const seeded = await seedLibrary(dataDir, password, options.papers);
    const [big, small] = /** @type {[SeededGroup, SeededGroup]} */ (seeded.groups);
    website = await startWebsite({ serviceBinary, webRoot, dataDir });
    const site = website.url;

    const token = await signInOverHttp(site, password);
    const bigPapers = parseListedPapers(JSON.parse(await getPapers(site, token, big.id)));
    const smallPapers = parseListedPapers(JSON.parse(await getPapers(site, token, small.id)));
    if (bigPapers.length !== big.papers || smallPapers.length !== small.papers) {
      throw new Error(
        `the service lists ${bigPapers.length} and ${smallPapers.length} papers, not ${big.papers} and ${small.papers}`,
      );
    }
    const library = { big, small, bigPapers, smallPapers };
    const listing = await timeListing(site, token, big.id, options.httpRuns);

    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'],
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.addInitScript(installPageBench, kRowSelector);
    const signedIn = await attempt('signing in through /login', () => signInInPage(page, site, kEmail, password));
    // One look first: without a paper list in the build every measurement would wait out its time-out.
    const listShown =
      'failure' in signedIn
        ? signedIn
        : await attempt('the paper list', () =>
            loadPage(
              page,
              new URL(`/app/group/${big.id}`, site).href,
              rowLabel(bigPapers[0]?.filename ?? ''),
              options.timeoutMs,
            ),
          );
    if ('failure' in listShown) {
      const shot = path.join(root, 'build/bench/library-no-rows.png');
      mkdirSync(path.dirname(shot), { recursive: true });
      await page.screenshot({ path: shot }).then(
        () => (listShown.failure += ` (the page: ${path.relative(root, shot)})`),
        () => {},
      );
    }
    const skipped = 'failure' in listShown ? { failure: '' } : null;
    const opening = skipped ?? (await attempt('opening the group', () => measureOpening(page, site, library, options)));
    const filter = skipped ?? (await attempt('filter keystrokes', () => measureFilter(page, site, library, options)));
    const memory =
      skipped ?? (await attempt('memory while scrolling', () => measureMemory(page, site, library, options)));

    const heading = [
      `Library of ${big.papers} papers ("${big.name}", seeded by vmr_seed_library) in Chromium ${browser.version()},`,
      `served by ${website.description}; load average ${loadAverage()}`,
    ];
    const lines = [
      ...heading,
      ...listingLines(listing),
      ...('failure' in listShown ? [`  ${listShown.failure}`] : []),
      ...sectionLines(opening, openingLines),
      ...sectionLines(filter, filterLines),
      ...sectionLines(memory, memoryLines),
    ];
    process.stdout.write(`${lines.join('\n')}\n`);
    recordLibraryFigures(listing, opening, filter, memory);
  } finally {
    keepAlive.destroy();
    await browser?.close();
    await website?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    process.stderr.write(`library bench: ${error instanceof Error ? error.message : String(error)}\n`);
    process.exitCode = 1;
  });
}
