#!/usr/bin/env node
// How the renderer of AI text copes with a streamed answer, in Debian's Chromium: a Markdown answer of
// about 20 000 characters with headings, lists, tables and TeX math is fed into AiContentView in
// deltas at 50 per second, as the summary stream delivers it, and rendered once in one go for
// comparison. Prints the main-thread time of each (the browser's own task time), the long tasks
// (over 50 ms, each one a frame that came late) and the longest gap between frames while streaming.
// Never fails on a time; exits non-zero only when nothing could be measured.
//
//   node bench/ai_content.mjs [--chars N] [--delta-chars N] [--rate N] [--runs N]

/// <reference lib="dom" />

import path from 'node:path';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';
import { build } from 'vite';

import { recordFigure } from './lib/figures.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { median } from './lib/report.mjs';
import { startStaticServer } from './lib/website.mjs';
import { chromiumPath, loadAverage, repoRoot } from './lib/workplace.mjs';

const kAimFrameMs = 50;
const kAimRatio = 2;
const pageRoot = path.join(repoRoot, 'bench/ai-content');
const pageOut = path.join(repoRoot, 'build/bench/ai-content');

/** @param {string[]} argv */
function parseOptions(argv) {
  return parseWholeNumberOptions(
    argv,
    { chars: 20000, deltaChars: 20, rate: 50, runs: 3 },
    {
      '--chars': ['chars', 1000, 1_000_000],
      '--delta-chars': ['deltaChars', 1, 10_000],
      '--rate': ['rate', 1, 1000],
      '--runs': ['runs', 1, 50],
    },
  );
}

/**
 * A summary as a model writes one: numbered bold section titles, paragraphs with inline math and
 * emphasis, lists, a table per section and a displayed formula, repeated until `chars` long.
 * @param {number} chars
 */
export function summaryText(chars) {
  const parts = [];
  let length = 0;
  for (let section = 1; length < chars; section += 1) {
    const part = [
      `**${section}. 研究问题与方法 ${section}**`,
      '',
      `本节讨论第 ${section} 组实验。模型在 $n = ${section * 128}$ 个样本上训练，损失函数为 $\\mathcal{L} = -\\sum_i y_i \\log \\hat{y}_i$，` +
        `学习率取 $\\eta = 10^{-${(section % 4) + 2}}$。**主要发现**：准确率提高了 ${section + 3}%（第 ${section + 2} 页），` +
        `而 *计算开销* 只增加了 $O(n \\log n)$。`,
      `- 数据集：${section} 个公开语料，共 ${section * 1200} 条记录`,
      `- 评价指标：F1、精确率与召回率，见 [附录](#appendix-${section})`,
      `- 局限：样本分布与真实场景存在差异（第 ${section + 4} 页）`,
      '',
      '| 方法 | 准确率 | F1 | 参数量 |',
      '|---|---:|---:|---|',
      `| 基线 | 0.${70 + (section % 20)} | 0.${65 + (section % 20)} | ${section}M |`,
      `| 本文 | 0.${80 + (section % 15)} | 0.${76 + (section % 15)} | ${section + 2}M |`,
      `| 消融 | 0.${75 + (section % 15)} | 0.${71 + (section % 15)} | ${section + 1}M |`,
      '',
      '$$',
      `\\frac{\\partial \\mathcal{L}}{\\partial \\theta_{${section}}} = \\frac{1}{N}\\sum_{i=1}^{N} \\left( \\hat{y}_i - y_i \\right) x_{i,${section}}`,
      '$$',
    ].join('\n');
    parts.push(part);
    length += part.length + 2;
  }
  return parts.join('\n\n').slice(0, Math.max(chars, parts[0]?.length ?? 0));
}

async function buildPage() {
  await build({
    configFile: false,
    root: pageRoot,
    base: './',
    logLevel: 'warn',
    plugins: [react()],
    build: { outDir: pageOut, emptyOutDir: true, reportCompressedSize: false },
  });
}

/**
 * Runs `work` in the page and gives the main-thread time it cost (the browser's task time), its long
 * tasks and, when asked, the gaps between frames meanwhile.
 * @param {import('playwright-core').Page} page
 * @param {import('playwright-core').CDPSession} cdp
 * @param {(page: import('playwright-core').Page) => Promise<unknown>} work
 */
async function measured(page, cdp, work) {
  const taskSeconds = async () => {
    const { metrics } = /** @type {{ metrics: { name: string, value: number }[] }} */ (
      await cdp.send('Performance.getMetrics')
    );
    return metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
  };
  await page.evaluate(() => {
    const probe = /** @type {any} */ (window); // the probe's own fields on the bench page
    probe.longTasks = [];
    probe.frameGaps = [];
    probe.observer?.disconnect();
    probe.observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) probe.longTasks.push(entry.duration);
    });
    probe.observer.observe({ type: 'longtask' });
    probe.framesOn = true;
    let last = performance.now();
    const frame = (/** @type {number} */ now) => {
      probe.frameGaps.push(now - last);
      last = now;
      if (probe.framesOn) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const before = await taskSeconds();
  await work(page);
  const after = await taskSeconds();
  const probe = await page.evaluate(() => {
    const probe = /** @type {any} */ (window);
    probe.framesOn = false;
    return { longTasks: /** @type {number[]} */ (probe.longTasks), frameGaps: /** @type {number[]} */ (probe.frameGaps) };
  });
  return { mainThreadMs: (after - before) * 1000, ...probe };
}

/** @param {number} ms */
const format = (ms) => `${ms.toFixed(ms < 10 ? 1 : 0)} ms`;

async function main() {
  const options = parseOptions(process.argv.slice(2));
  const text = summaryText(options.chars);
  await buildPage();
  const site = await startStaticServer(pageOut);
  if (site === null) throw new Error('cannot listen on 127.0.0.1');
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(site.url);
    await page.waitForFunction(() => 'vmrBench' in window);

    await page.evaluate((t) => /** @type {any} */ (window).vmrBench.renderOnce(t), text); // warms the code and the fonts
    const singles = [];
    let singleHtml = '';
    for (let run = 0; run < options.runs; run += 1) {
      await page.evaluate(() => /** @type {any} */ (window).vmrBench.clear());
      singles.push((await measured(page, cdp, (p) => p.evaluate((t) => /** @type {any} */ (window).vmrBench.renderOnce(t), text))).mainThreadMs);
      singleHtml = await page.evaluate(() => /** @type {any} */ (window).vmrBench.html());
    }
    await page.evaluate(() => /** @type {any} */ (window).vmrBench.prepareStream());
    const streamed = await measured(page, cdp, (p) =>
      p.evaluate(({ t, d, r }) => /** @type {any} */ (window).vmrBench.stream(t, d, r), { t: text, d: options.deltaChars, r: options.rate }),
    );
    const streamedHtml = await page.evaluate(() => /** @type {any} */ (window).vmrBench.html());
    const sameResult = streamedHtml === singleHtml;
    if (!sameResult) {
      let at = 0;
      while (at < singleHtml.length && singleHtml[at] === streamedHtml[at]) at += 1;
      process.stderr.write(`the views differ at ${at}:\n  once:     ${singleHtml.slice(at - 80, at + 120)}\n  streamed: ${streamedHtml.slice(at - 80, at + 120)}\n`);
    }

    const single = median(singles);
    const ratio = streamed.mainThreadMs / single;
    const longest = Math.max(0, ...streamed.longTasks);
    const longestGap = Math.max(0, ...streamed.frameGaps.slice(1));
    const deltas = Math.ceil(text.length / options.deltaChars);
    const lines = [
      `AI text rendering in Chromium ${browser.version()} (load average ${loadAverage()})`,
      `  ${text.length} characters of Markdown with tables and math; ${deltas} deltas of ${options.deltaChars} characters at ${options.rate}/s`,
      `    render once (median of ${options.runs})   ${format(single)} main-thread time`,
      `    streamed                      ${format(streamed.mainThreadMs)} main-thread time, ${ratio.toFixed(2)}× the single render (aim: under ${kAimRatio}×: ${ratio < kAimRatio ? 'met' : 'not met'})`,
      `    long tasks while streaming    ${streamed.longTasks.length} over 50 ms, longest ${format(longest)} (aim: none over ${kAimFrameMs} ms: ${streamed.longTasks.length === 0 ? 'met' : 'not met'})`,
      `    longest gap between frames    ${format(longestGap)}`,
      `    final view equals the single render: ${sameResult ? 'yes' : 'NO'}`,
    ];
    process.stdout.write(`${lines.join('\n')}\n`);
    const side = 'website (Chromium)';
    recordFigure({ figure: 'AI text stream: longest task', side, value: longest, unit: 'ms', reference: kAimFrameMs, referenceName: 'aim', aim: `< ${kAimFrameMs} ms` });
    recordFigure({ figure: 'AI text stream: main thread ÷ one render', side, value: ratio, unit: '×', reference: kAimRatio, referenceName: 'aim', aim: `< ${kAimRatio}×` });
    if (!sameResult) process.exitCode = 1;
  } finally {
    await browser.close();
    await site.stop();
  }
}

main().catch((error) => {
  process.stderr.write(`AI text bench: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exitCode = 1;
});
