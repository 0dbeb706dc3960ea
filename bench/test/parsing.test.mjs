// The bench's reading of /proc, its arguments, its static file serving and its report.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { parseArguments } from '../bench.mjs';
import { parsePaintLine } from '../lib/launch.mjs';
import { descendantsOf, labelProcess, parseSmapsRollup, parseStat } from '../lib/processes.mjs';
import { median, renderReport, summarize } from '../lib/report.mjs';
import { resolveStaticPath, startWebsite } from '../lib/website.mjs';

describe('/proc parsing', () => {
  it('reads the parent and state after the last parenthesis of a stat line', () => {
    const cases = [
      ['1234 (vellumora) S 99 1234 1234 0 -1', { state: 'S', ppid: 99 }],
      ['77 (Web Content (x)) R 12 77 77 0', { state: 'R', ppid: 12 }],
      ['5 (a) b) Z 1 5', { state: 'Z', ppid: 1 }],
      ['garbage', null],
      ['5 (x) S notanumber', null],
    ];
    for (const [text, expected] of cases) {
      assert.deepEqual(parseStat(/** @type {string} */ (text)), expected, /** @type {string} */ (text));
    }
  });

  it('takes Pss and Rss from smaps_rollup and refuses text without them', () => {
    const rollup = '55d0-7ffd ---p 00000000 00:00 0  [rollup]\nRss:  2048 kB\nPss:  1024 kB\nPss_Anon: 3 kB\n';
    assert.deepEqual(parseSmapsRollup(rollup), { pssKiB: 1024, rssKiB: 2048 });
    assert.equal(parseSmapsRollup('Rss: 5 kB\n'), null);
    assert.equal(parseSmapsRollup(''), null);
  });

  it('finds the whole tree below a process, leaving out zombies, the root and strangers', () => {
    const table = [
      { pid: 10, ppid: 1, state: 'S' }, // the probe
      { pid: 11, ppid: 10, state: 'S' }, // the app
      { pid: 12, ppid: 11, state: 'S' }, // its helper
      { pid: 13, ppid: 12, state: 'S' }, // the helper's child
      { pid: 14, ppid: 10, state: 'S' }, // a daemon handed to the probe as subreaper
      { pid: 15, ppid: 11, state: 'Z' }, // an exited helper not yet reaped
      { pid: 20, ppid: 1, state: 'S' }, // someone else's
      { pid: 21, ppid: 20, state: 'S' },
    ];
    assert.deepEqual(descendantsOf(table, 10).sort(), [11, 12, 13, 14]);
    assert.deepEqual(descendantsOf(table, 99), []);
  });

  it('names Chromium helpers by type and everything else by command name', () => {
    const cases = [
      [['/usr/lib/chromium/chromium', '--app=x'], 'chromium (browser)'],
      [['/usr/lib/chromium/chromium --type=renderer --lang=en-US'], 'chromium renderer'],
      [
        ['/usr/lib/chromium/chromium --type=utility --utility-sub-type=network.mojom.NetworkService'],
        'chromium utility (NetworkService)',
      ],
      [['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess', '7', '12'], 'WebKitWebProces'],
    ];
    for (const [argv, expected] of cases) {
      const comm = expected === 'WebKitWebProces' ? 'WebKitWebProces\n' : 'chromium\n';
      assert.equal(labelProcess(comm, /** @type {string[]} */ (argv)), expected);
    }
  });
});

describe('arguments', () => {
  it('accepts the known options in range and rejects anything else', () => {
    assert.deepEqual(parseArguments([]), { runs: 5, settleMs: 3000, timeoutMs: 60000, color: null });
    assert.deepEqual(parseArguments(['--runs', '3', '--settle-ms', '0', '--color', '#1F6F5C']), {
      runs: 3,
      settleMs: 0,
      timeoutMs: 60000,
      color: '1f6f5c',
    });
    const bad = [['--runs', '0'], ['--runs', '2.5'], ['--runs'], ['--settle-ms', '-1'], ['--color', 'green'], ['--x']];
    for (const args of bad) {
      const message = /needs a whole number|needs a colour|unknown argument/;
      assert.throws(() => parseArguments(args), message, args.join(' '));
    }
  });

  it("reads the probe's report line and nothing else", () => {
    assert.deepEqual(parsePaintLine('first_paint_ms=812.4 pid=4242 color=1f6f5c\n'), {
      ms: 812.4,
      pid: 4242,
      color: '1f6f5c',
    });
    for (const text of ['', 'first_paint_ms=812.4 pid=4242\n', 'first_paint_ms=x pid=1 color=1f6f5c\n']) {
      assert.equal(parsePaintLine(text), null, text);
    }
  });
});

describe('static website', () => {
  const root = mkdtempSync(path.join(tmpdir(), 'bench-site-'));
  mkdirSync(path.join(root, 'assets'));
  writeFileSync(path.join(root, 'index.html'), '<header class="app-header">');
  writeFileSync(path.join(root, 'assets', 'main.js'), '');
  writeFileSync(path.join(path.dirname(root), `${path.basename(root)}-secret`), 'outside');
  after(() => {
    rmSync(root, { recursive: true, force: true });
    rmSync(path.join(path.dirname(root), `${path.basename(root)}-secret`), { force: true });
  });

  it('serves files of the build and index.html for everything else, never a file outside it', async () => {
    const index = path.join(root, 'index.html');
    const outside = `../${path.basename(root)}-secret`;
    /** @type {Array<[string, string]>} */
    const cases = [
      ['/assets/main.js', path.join(root, 'assets', 'main.js')],
      ['/assets/main.js?v=1', path.join(root, 'assets', 'main.js')],
      ['/', index],
      ['/assets', index],
      ['/library/42', index],
      [`/${outside}`, index],
      [`/${encodeURIComponent(outside)}`, index],
      ['/%2e%2e/%2e%2e/etc/passwd', index],
      ['/%E0%A4%A', index],
    ];
    for (const [url, expected] of cases) assert.equal(await resolveStaticPath(root, url), expected, url);
  });

  it('serves the build over HTTP when no service has been built', async () => {
    const website = await startWebsite({ serviceBinary: path.join(root, 'no-service'), webRoot: root });
    try {
      assert.match(website.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
      const page = await fetch(new URL('/library/42', website.url));
      assert.equal(page.status, 200);
      assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
      assert.match(await page.text(), /app-header/);
      const script = await fetch(new URL('/assets/main.js', website.url));
      assert.equal(script.headers.get('content-type'), 'text/javascript; charset=utf-8');
      assert.equal((await fetch(website.url, { method: 'POST' })).status, 405);
    } finally {
      await website.stop();
    }
  });

  it('refuses a folder without an interface build', async () => {
    const empty = path.join(root, 'assets');
    await assert.rejects(startWebsite({ serviceBinary: '/nonexistent', webRoot: empty }), /no interface build/);
  });
});

describe('report', () => {
  /** @param {number} paintMs @param {number[]} pss */
  const run = (paintMs, pss) => ({
    paintMs,
    color: '1f6f5c',
    processes: pss.map((kib, i) => ({ pid: i + 1, label: `p${i}`, pssKiB: kib, rssKiB: kib * 2 })),
  });
  const sizes = {
    hostBytes: 900_000,
    hostStrippedBytes: 700_000,
    assetBytes: 90_000,
    chromiumBytes: 300_000_000,
    chromiumFiles: 40,
    webkitBytes: 120_000_000,
  };

  it('takes medians of odd and even counts', () => {
    assert.equal(median([3, 1, 2]), 2);
    assert.equal(median([4, 1, 3, 2]), 2.5);
  });

  it('sums every process of a run and picks the run with the median memory as typical', () => {
    const summary = summarize({ runs: [run(300, [100, 50]), run(100, [400]), run(200, [10, 10])], failures: [] });
    assert.equal(summary.paintMedian, 200);
    assert.equal(summary.paintMin, 100);
    assert.equal(summary.pssMedian, 150);
    assert.equal(summary.rssMedian, 300);
    assert.equal(summary.typical?.paintMs, 300);
  });

  it('prints each ratio as host over chromium with the aim it meets or misses', () => {
    const text = renderReport({
      host: { runs: [run(400, [1024 * 100])], failures: [] },
      chromium: { runs: [run(1000, [1024 * 150])], failures: [] },
      sizes,
    });
    assert.match(text, /^start-up: host 400 ms vs chromium 1000 ms \(median\), ratio 0\.40 — aim met/m);
    assert.match(text, /^memory \(PSS\): host 100\.0 MiB vs chromium 150\.0 MiB \(median\), ratio 0\.67 — aim missed/m);
    assert.match(text, /^size: host executable 0\.90 MB .* ratio 0\.0030 — aim met \(executable under 15 MB\)/m);
    assert.doesNotMatch(text, /different header colours/);
  });

  it('points out when the two sides painted different header colours', () => {
    const text = renderReport({
      host: { runs: [run(400, [1024])], failures: [] },
      chromium: { runs: [{ ...run(900, [2048]), color: '6b1a2b' }], failures: [] },
      sizes,
    });
    assert.match(text, /^header bar colour at first paint\s+#1f6f5c\s+#6b1a2b/m);
    assert.match(text, /^note: the two sides first painted different header colours/m);

    const overlapping = renderReport({
      host: { runs: [run(400, [1024]), { ...run(500, [1024]), color: '6b1a2b' }], failures: [] },
      chromium: { runs: [{ ...run(900, [2048]), color: '6b1a2b' }], failures: [] },
      sizes,
    });
    assert.doesNotMatch(overlapping, /different header colours/);
  });

  it('still reports when a side has no successful run, naming its failures', () => {
    const text = renderReport({
      host: { runs: [run(400, [1024])], failures: [] },
      chromium: { runs: [], failures: ['no first paint (probe exit 1)'] },
      sizes: { ...sizes, hostBytes: 20e6 },
    });
    assert.match(text, /^start-up: .* ratio n\/a — aim: n\/a/m);
    assert.match(text, /aim missed \(executable under 15 MB\)/);
    assert.match(text, /^failed chromium app run: no first paint \(probe exit 1\)$/m);
  });
});
