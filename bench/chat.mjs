#!/usr/bin/env node
// Paper chat's panel with a long conversation, in Debian's Chromium against the built interface served
// by the local service with the demo library: a conversation of 200 messages (100 questions and their
// Markdown answers, each with citations) is opened in the "问答" tab and scrolled from its end to its
// start. The conversation's list and detail answers are given by this script (the plan of the demo
// account allows far fewer questions per paper than 100), everything else is the real service.
// Prints figures beside their aims; never fails on a time. Exits non-zero only when nothing could be
// measured (no build, no browser).
//
//   node bench/chat.mjs [--runs N] [--messages N]
//
// Figures:
// - opening: from the click on the "问答" tab to the frame after the last message was drawn;
// - scrolling: the feed moves up one view height per animation frame from its end to its start; the
//   median and the longest frame while it does.

/// <reference lib="dom" />

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { recordFigure } from './lib/figures.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { table } from './lib/report.mjs';
import { signInDemo, startDemoService } from './lib/service.mjs';
import { summarizeTimes } from './lib/stats.mjs';
import { signInInPage } from './lib/website.mjs';
import { chromiumPath, webRoot } from './lib/workplace.mjs';

const kAim = { openMs: 300, frameMs: 50 };
const kConversationId = '900001';

/**
 * @param {number} count messages, half questions and half answers
 * @returns {object[]}
 */
export function longConversation(count) {
  const messages = [];
  for (let i = 0; i < count; i += 2) {
    const requestId = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    const created = new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString();
    messages.push({ id: `q${i}`, role: 'user', content: `第 ${i / 2 + 1} 个问题：作者如何验证注意力机制的作用？`, status: 'complete', citations: [], suggestions: [], created_at: created, request_id: requestId, selection: null });
    const answer = [
      `### 要点 ${i / 2 + 1}`,
      '',
      '作者比较了有无注意力的模型 [1]，并在长句上观察到明显差异 [2]。',
      '',
      '| 设置 | 结果 |',
      '| --- | --- |',
      '| 无注意力 | 长句退化 |',
      '| 全局注意力 | 稳定 [1] |',
      '',
      '- 对照实验清楚 [2]',
      '- 公式 $a_t = \\mathrm{softmax}(h_t^\\top W \\bar h_s)$ 给出权重',
    ].join('\n');
    messages.push({
      id: `a${i}`,
      role: 'assistant',
      content: answer,
      status: 'complete',
      citations: [
        { id: '1', page: 2, quote: 'attention mechanism', section: '2 Method' },
        { id: '2', page: 3, quote: 'long sentences', section: '3 Experiments' },
      ],
      suggestions: i + 2 >= count ? ['还有哪些局限？'] : [],
      created_at: created,
      request_id: requestId,
      selection: null,
    });
  }
  return messages;
}

/** @param {number} ms */
const format = (ms) => `${ms.toFixed(1)} ms`;

async function main() {
  const options = parseWholeNumberOptions(process.argv.slice(2), { runs: 5, messages: 200 }, { '--runs': ['runs', 1, 100], '--messages': ['messages', 2, 5000] });
  const dataDir = mkdtempSync(path.join(tmpdir(), 'vellumora-chat-bench-'));
  const service = await startDemoService(dataDir, ['--web-root', webRoot]);
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
  try {
    const token = await signInDemo(service.origin, service.password);
    const favorites = await (await fetch(`${service.origin}/api/library/favorites`, { headers: { Authorization: `Bearer ${token}` } })).json();
    const paperId = (Array.isArray(favorites) ? favorites : favorites.items ?? [])[0]?.id;
    if (paperId === undefined) throw new Error('the demo library has no favourite paper');

    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    const conversation = { id: kConversationId, title: '长对话', updated_at: '2026-01-02T00:00:00Z' };
    const messages = longConversation(options.messages);
    await page.route(`**/api/papers/${paperId}/chat/conversations`, (route) =>
      route.request().method() === 'GET' ? route.fulfill({ json: [conversation] }) : route.continue(),
    );
    await page.route(`**/api/papers/${paperId}/chat/conversations/${kConversationId}`, (route) => route.fulfill({ json: { conversation, messages } }));
    await signInInPage(page, `${service.origin}/`, 'demo@vellumora.local', service.password ?? '');

    const opens = [];
    const frames = [];
    for (let run = 0; run < options.runs; run += 1) {
      await page.goto(`${service.origin}/app/paper/${paperId}`);
      const tab = page.getByRole('tab', { name: '问答', exact: true });
      await tab.waitFor();
      const started = await page.evaluate(() => performance.now());
      await tab.click();
      await page.locator('.chat-message').nth(options.messages - 1).waitFor({ timeout: 30000 });
      const drawn = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))));
      opens.push(/** @type {number} */ (drawn) - started);
      const times = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const feed = /** @type {HTMLElement} */ (document.querySelector('.chat-feed'));
            const gaps = /** @type {number[]} */ ([]);
            let last = performance.now();
            const step = () => {
              const now = performance.now();
              gaps.push(now - last);
              last = now;
              if (feed.scrollTop <= 0) {
                resolve(gaps.slice(1));
                return;
              }
              feed.scrollTop -= feed.clientHeight;
              requestAnimationFrame(step);
            };
            requestAnimationFrame(step);
          }),
      );
      frames.push(.../** @type {number[]} */ (times));
    }
    const open = summarizeTimes(opens);
    const frame = summarizeTimes(frames);
    const longest = Math.max(...frames);
    process.stdout.write(
      `${table([
        ['figure', 'median', 'p95', 'aim'],
        [`open a conversation of ${options.messages} messages`, format(open.median), format(open.p95), `under ${kAim.openMs} ms`],
        ['scroll it, frame to frame', format(frame.median), format(frame.p95), `under ${kAim.frameMs} ms`],
        ['scroll it, longest frame', format(longest), '', ''],
      ])}\n`,
    );
    recordFigure({ figure: `paper chat: open ${options.messages} messages`, side: 'website (Chromium)', value: open.median, unit: 'ms', reference: kAim.openMs, referenceName: 'aim', aim: `under ${kAim.openMs} ms` });
    recordFigure({ figure: 'paper chat: scroll frame (p95)', side: 'website (Chromium)', value: frame.p95, unit: 'ms', reference: kAim.frameMs, referenceName: 'aim', aim: `under ${kAim.frameMs} ms` });
  } finally {
    await browser.close();
    service.child.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  process.stderr.write(`chat bench: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exitCode = 1;
});
