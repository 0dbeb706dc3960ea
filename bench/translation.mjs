#!/usr/bin/env node
// How fast the live page translation is, in Debian's Chromium against the built interface served by
// the local service: a page carrying 5 000 text nodes of the zh→en table's texts is switched to
// English and back (median of several runs), then subtrees are added one at a time in English to
// price the document-wide observer per added subtree (against the same additions in Chinese, where no
// observer runs). Prints figures and the aim; never fails on a time. Exits non-zero only when nothing
// could be measured (no build, no browser).
//
//   node bench/translation.mjs [--runs N] [--nodes N] [--subtrees N] [--subtree-nodes N]
//
// The switch is timed from the click on the language switcher to the end of the translation pass (the
// moment the page's last write to the text nodes is observed), the re-render of the page included.

/// <reference lib="dom" />

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { parseWholeNumberOptions } from './lib/options.mjs';
import { median } from './lib/report.mjs';
import { startWebsite } from './lib/website.mjs';
import { chromiumPath, repoRoot as root, serviceBinary, webRoot } from './lib/workplace.mjs';

const kAimSwitchMs = 50;
const kTablePath = path.join(root, 'interface/foundation/language/zh-en.json');

/**
 * @param {string[]} argv
 * @returns {{ runs: number, nodes: number, subtrees: number, subtreeNodes: number }}
 */
function parseOptions(argv) {
  const most = Number.MAX_SAFE_INTEGER;
  return parseWholeNumberOptions(
    argv,
    { runs: 7, nodes: 5000, subtrees: 200, subtreeNodes: 20 },
    {
      '--runs': ['runs', 1, most],
      '--nodes': ['nodes', 1, most],
      '--subtrees': ['subtrees', 1, most],
      '--subtree-nodes': ['subtreeNodes', 1, most],
    },
  );
}

/** @returns {string[]} the Chinese texts of the table's exact rows */
function tableTexts() {
  const table = JSON.parse(readFileSync(kTablePath, 'utf8'));
  return Object.keys(table.exact);
}

/** @param {number[]} values non-empty */
function percentile95(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] ?? 0;
}

/** @param {number} ms */
const format = (ms) => `${ms.toFixed(ms < 1 ? 3 : 1)} ms`;

/**
 * Adds `count` table cells holding the texts, 10 to a row, in a table of its own outside the
 * application's root (so the application never re-renders it).
 * @param {import('playwright-core').Page} page
 * @param {string[]} texts
 * @param {number} count
 */
async function buildTextPage(page, texts, count) {
  await page.evaluate(
    ({ texts, count }) => {
      const table = document.createElement('table');
      table.id = 'bench-texts';
      let row = table.insertRow();
      for (let i = 0; i < count; i += 1) {
        if (i > 0 && i % 10 === 0) row = table.insertRow();
        row.insertCell().textContent = texts[i % texts.length] ?? '';
      }
      document.body.append(table);
    },
    { texts, count },
  );
}

/**
 * Clicks the switcher's button for `language` and gives the milliseconds until the translation pass
 * has written the bench table.
 * @param {import('playwright-core').Page} page
 * @param {'en' | 'zh'} language
 * @returns {Promise<number>}
 */
function timeSwitch(page, language) {
  return page.evaluate(
    (language) =>
      new Promise((resolve, reject) => {
        const button = document.querySelector(`[role="group"] button[lang="${language === 'en' ? 'en' : 'zh-CN'}"]`);
        const table = document.getElementById('bench-texts');
        if (!(button instanceof HTMLElement) || table === null) {
          reject(new Error('the page has no language switcher or no bench table'));
          return;
        }
        let start = 0;
        // Called at the first checkpoint after the pass: the pass writes every node in one go.
        const observer = new MutationObserver(() => {
          observer.disconnect();
          resolve(performance.now() - start);
        });
        observer.observe(table, { subtree: true, characterData: true });
        start = performance.now();
        button.click();
      }),
    language,
  );
}

/**
 * Adds `subtrees` subtrees of `nodes` text nodes one at a time and gives each addition's time until
 * every earlier observer (the page's translation observer among them) has handled it.
 * @param {import('playwright-core').Page} page
 * @param {string[]} texts
 * @param {number} subtrees
 * @param {number} nodes
 * @returns {Promise<number[]>}
 */
function timeAdditions(page, texts, subtrees, nodes) {
  return page.evaluate(
    async ({ texts, subtrees, nodes }) => {
      const host = document.createElement('div');
      document.body.append(host);
      const times = [];
      for (let i = 0; i < subtrees; i += 1) {
        const subtree = document.createElement('div');
        for (let j = 0; j < nodes; j += 1) {
          const span = document.createElement('span');
          span.textContent = texts[(i * nodes + j) % texts.length] ?? '';
          subtree.append(span);
        }
        times.push(
          await new Promise((resolve) => {
            let start = 0;
            // Observers are called in the order they were created, so this one runs after the page's.
            const observer = new MutationObserver(() => {
              observer.disconnect();
              resolve(performance.now() - start);
            });
            observer.observe(host, { childList: true });
            start = performance.now();
            host.append(subtree);
          }),
        );
      }
      host.remove();
      return times;
    },
    { texts, subtrees, nodes },
  );
}

/**
 * @param {import('playwright-core').Page} page
 * @param {string} english the English of the bench table's first text
 */
async function firstCellReads(page, english) {
  const first = await page.evaluate(() => document.querySelector('#bench-texts td')?.textContent ?? '');
  return first === english;
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const texts = tableTexts();
  const table = JSON.parse(readFileSync(kTablePath, 'utf8'));
  const firstEnglish = table.exact[texts[0] ?? ''];

  const website = await startWebsite({ serviceBinary, webRoot });
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(new URL('help', website.url).href);
    await page.getByRole('heading', { level: 1 }).first().waitFor();
    await buildTextPage(page, texts, options.nodes);

    /** @type {number[]} */ const toEnglish = [];
    /** @type {number[]} */ const toChinese = [];
    for (let run = 0; run < options.runs; run += 1) {
      toEnglish.push(await timeSwitch(page, 'en'));
      if (run === 0 && !(await firstCellReads(page, firstEnglish))) throw new Error('the page was not translated');
      await page.waitForTimeout(100);
      toChinese.push(await timeSwitch(page, 'zh'));
      if (run === 0 && !(await firstCellReads(page, texts[0] ?? ''))) throw new Error('the page was not restored');
      await page.waitForTimeout(100);
    }

    const inChinese = await timeAdditions(page, texts, options.subtrees, options.subtreeNodes);
    await timeSwitch(page, 'en');
    const inEnglish = await timeAdditions(page, texts, options.subtrees, options.subtreeNodes);
    await timeSwitch(page, 'zh');

    const switchMs = median(toEnglish);
    // The browser's clock is coarse (0.1 ms), so the cost per subtree comes from the totals.
    const sum = (/** @type {number[]} */ values) => values.reduce((total, value) => total + value, 0);
    const overhead = Math.max(0, sum(inEnglish) - sum(inChinese)) / options.subtrees;
    const lines = [
      `Live translation in Chromium ${browser.version()}, interface served by ${website.description}`,
      `  ${options.nodes} text nodes of table texts, median of ${options.runs} runs:`,
      `    switch to English        ${format(switchMs)}   (aim: a full switch under ${kAimSwitchMs} ms: ${
        switchMs < kAimSwitchMs ? 'met' : 'not met'
      })`,
      `    switch back to Chinese   ${format(median(toChinese))}`,
      `    all runs to English      ${toEnglish.map((ms) => ms.toFixed(1)).join(', ')} ms`,
      `  ${options.subtrees} added subtrees of ${options.subtreeNodes} text nodes, each added on its own:`,
      `    in English (observed)    ${format(median(inEnglish))} median, ${format(percentile95(inEnglish))} p95`,
      `    in Chinese (no observer) ${format(median(inChinese))} median, ${format(percentile95(inChinese))} p95`,
      `    observer cost            ${format(overhead)} per subtree, ` +
        `${format(overhead / options.subtreeNodes)} per text node`,
    ];
    process.stdout.write(`${lines.join('\n')}\n`);
  } finally {
    await browser.close();
    await website.stop();
  }
}

main().catch((error) => {
  process.stderr.write(`translation bench: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exitCode = 1;
});
