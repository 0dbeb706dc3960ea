#!/usr/bin/env node
// How the study panel copes with a long translated document, in Debian's Chromium against the built
// interface served by the local service with the demo library: the demo paper's translation tab is
// given a finished translation of 2 000 blocks (paragraphs, headings, figures with images, equations,
// the reference list). Measured: the time from the click on the tab to the first painted document
// (median of several runs), and the page's memory and loaded images at first paint, while scrolling
// through the whole document and at its end, which show that images load near the visible part only and
// are released behind it. The document's answers come from this script (the service's own translation
// needs a provider and minutes of work); everything else is the real site. Prints figures and the aim;
// never fails on a time. Exits non-zero only when nothing could be measured.
//
//   node bench/translation-panel.mjs [--runs N] [--blocks N]

/// <reference lib="dom" />
/// <reference lib="dom.iterable" />

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { recordFigure } from './lib/figures.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { median } from './lib/report.mjs';
import { startDemoService } from './lib/service.mjs';
import { signInInPage } from './lib/website.mjs';
import { chromiumPath, webRoot } from './lib/workplace.mjs';

const kAimFirstPaintMs = 200;
const kDemoEmail = 'demo@vellumora.local';
const kDemoPaper = 'Attention_Mechanisms_for_Neural_Machine_Translation.pdf';

/**
 * A manifest of `count` blocks: every tenth a figure, every 25th an equation, headings, references.
 * @param {number} count
 */
export function syntheticManifest(count) {
  /** @type {Record<string, unknown>[]} */
  const blocks = [];
  const sentence = (/** @type {number} */ i) => `第 ${i} 段译文：注意力机制让模型在生成每个词时参考整句原文，$a_{${i}} = \\sum_j w_j h_j$。`;
  for (let i = 0; i < count; i += 1) {
    const id = `b${i}`;
    const page = 1 + Math.floor(i / 40);
    if (i === 0) blocks.push({ id, type: 'heading', role: 'article_title', text: '注意力机制综述', source_page: 1 });
    else if (i >= count - 40) blocks.push({ id, type: 'text', role: 'references', text: `[${i}] A. Author. Paper ${i}. 2020.`, source_page: page });
    else if (i % 10 === 5) {
      blocks.push({ id, type: 'figure', role: 'figure', asset: `fig-${i}.png`, width: 800, height: 400, figure_label: `Figure ${i}`, source_page: page });
      blocks.push({ id: `${id}c`, type: 'text', role: 'caption', caption_for: id, text: `图 ${i}：结果对比。`, source_page: page });
      i += 1;
    } else if (i % 25 === 0) {
      blocks.push({ id, type: 'figure', role: 'equation', asset: `eq-${i}.png`, width: 480, height: 60, width_em: 16, equation_label: `(${i})`, source_page: page });
    } else if (i % 20 === 1) blocks.push({ id, type: 'heading', role: 'body', level: 1 + (i % 3), text: `${i} 方法`, source_page: page });
    else blocks.push({ id, type: 'text', role: 'body', text: sentence(i), source_page: page });
  }
  return {
    version: 2,
    layout_version: 10,
    warnings: [],
    stats: { preserved_from_page: 1 + Math.floor((count - 40) / 40) },
    blocks,
  };
}

/**
 * Answers the translation requests of the page with a finished job carrying `manifest`.
 * @param {import('playwright-core').Page} page
 * @param {object} manifest
 * @param {Buffer} png
 */
async function routeTranslation(page, manifest, png) {
  const job = { id: 1, mode: 'ai', status: 'ready', stage: 'done', current: 1, total: 1 };
  const state = { active_job: null, last_ready: job, latest_job: job };
  const json = (/** @type {unknown} */ body) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
  await page.route('**/api/papers/*/translation-document?mode=ai', (route) => route.fulfill(json(state)));
  await page.route('**/api/papers/*/translation-document/jobs/1', (route) => route.fulfill(json({ ...job, manifest })));
  await page.route('**/api/papers/*/translation-document/jobs/1/assets/**', (route) =>
    route.fulfill({ status: 200, contentType: 'image/png', body: png }),
  );
}

/**
 * An 800 × 400 PNG drawn by the browser.
 * @param {import('playwright-core').Page} page
 */
async function figurePng(page) {
  const bytes = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(800, 400);
    const context = /** @type {OffscreenCanvasRenderingContext2D} */ (canvas.getContext('2d'));
    for (let x = 0; x < 800; x += 40) {
      context.fillStyle = `hsl(${x / 3}, 60%, 55%)`;
      context.fillRect(x, 400 - x / 2, 36, x / 2);
    }
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
  return Buffer.from(bytes);
}

/**
 * Clicks the translation tab and gives the milliseconds until the document's first painted frame.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<number>}
 */
async function timeFirstPaint(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const tab = /** @type {HTMLElement | undefined} */ (
          [...document.querySelectorAll('[role="tab"]')].find((element) => element.textContent === '翻译')
        );
        if (!tab) return reject(new Error('no translation tab'));
        const start = performance.now();
        const painted = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
        const observer = new MutationObserver(() => {
          if (document.querySelector('.tr-document > *')) {
            observer.disconnect();
            painted();
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
        tab.click();
        setTimeout(() => reject(new Error('the document did not appear within 30 s')), 30000);
      }),
  );
}

/**
 * JS heap in MiB, DOM nodes and loaded figure images of the page, after a garbage collection.
 * @param {import('playwright-core').Page} page
 * @param {import('playwright-core').CDPSession} cdp
 */
async function memory(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const metric = (/** @type {string} */ name) => metrics.find((entry) => entry.name === name)?.value ?? 0;
  const images = await page.evaluate(() => document.querySelectorAll('.tr-document img').length);
  return { heapMiB: metric('JSHeapUsedSize') / 1048576, nodes: metric('Nodes'), images };
}

/**
 * Scrolls the panel through the whole document; gives the most figure images loaded at one time.
 * @param {import('playwright-core').Page} page
 */
async function scrollThrough(page) {
  return page.evaluate(async () => {
    const scroller = document.querySelector('.tr-scroll');
    if (scroller === null) throw new Error('no translation panel');
    let most = 0;
    for (let top = 0; top <= scroller.scrollHeight; top += scroller.clientHeight) {
      scroller.scrollTop = top;
      await new Promise((resolve) => setTimeout(resolve, 60));
      most = Math.max(most, document.querySelectorAll('.tr-document img').length);
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    return most;
  });
}

async function main() {
  const options = parseWholeNumberOptions(process.argv.slice(2), { runs: 5, blocks: 2000 }, {
    '--runs': ['runs', 1, 50],
    '--blocks': ['blocks', 50, 20000],
  });
  const manifest = syntheticManifest(options.blocks);
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vellumora-bench-translation-'));
  const service = await startDemoService(dataDir, ['--web-root', webRoot]);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    const png = await figurePng(page);
    await routeTranslation(page, manifest, png);
    await signInInPage(page, `${service.origin}/`, kDemoEmail, service.password ?? '');
    await page.getByRole('button', { name: /我的收藏/ }).click();
    await page.getByRole('row', { name: `打开「${kDemoPaper}」阅读` }).click();
    await page.waitForURL(/\/app\/paper\/\d+$/);
    const paperUrl = page.url();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');

    const times = [];
    /** @type {{ heapMiB: number, nodes: number, images: number }} */
    let first = { heapMiB: 0, nodes: 0, images: 0 };
    for (let run = 0; run < options.runs; run += 1) {
      await page.goto(paperUrl);
      await page.getByRole('tab', { name: '总结', exact: true }).waitFor();
      times.push(await timeFirstPaint(page));
      if (run === 0) {
        await page.waitForTimeout(500);
        first = await memory(page, cdp);
      }
    }
    const most = await scrollThrough(page);
    const end = await memory(page, cdp);

    const firstPaint = median(times);
    const figures = manifest.blocks.filter((block) => block.asset).length;
    console.log(`  ${manifest.blocks.length} blocks, ${figures} of them images, ${options.runs} runs`);
    console.log(
      `    first paint of the document   ${firstPaint.toFixed(1)} ms median (aim: under ${kAimFirstPaintMs} ms: ${
        firstPaint < kAimFirstPaintMs ? 'met' : 'not met'
      }); runs ${times.map((ms) => ms.toFixed(1)).join(', ')} ms`,
    );
    console.log(`    at first paint                ${first.heapMiB.toFixed(1)} MiB JS heap, ${first.nodes} DOM nodes, ${first.images} images loaded`);
    console.log(`    scrolling through             at most ${most} of ${figures} images loaded at once`);
    console.log(`    at the end                    ${end.heapMiB.toFixed(1)} MiB JS heap, ${end.nodes} DOM nodes, ${end.images} images loaded`);
    recordFigure({
      figure: `translated document of ${manifest.blocks.length} blocks: first paint`,
      side: 'website (Chromium)',
      value: Number(firstPaint.toFixed(1)),
      unit: 'ms',
      reference: kAimFirstPaintMs,
      referenceName: 'aim',
      aim: `under ${kAimFirstPaintMs} ms`,
    });
    recordFigure({
      figure: 'translated document: JS heap after scrolling through',
      side: 'website (Chromium)',
      value: Number(end.heapMiB.toFixed(1)),
      unit: 'MiB',
      reference: null,
      referenceName: 'aim',
      aim: `images loaded near the view only (at most ${most} of ${figures})`,
    });
  } finally {
    await browser.close();
    service.child.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((error) => {
    console.error(`translation panel benchmark: ${error instanceof Error ? (process.env.VMR_BENCH_DEBUG ? error.stack : error.message) : String(error)}`);
    process.exit(1);
  });
}
