// The first-paint probe and one whole launch, against a stand-in app on a real X screen. Needs an X
// display (run under xvfb-run), a C compiler and libx11-dev.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchAndMeasure } from '../lib/launch.mjs';
import { descendantsOf, processTable } from '../lib/processes.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kBrand = '1f6f5c';
const noDisplay = !process.env.DISPLAY && 'needs an X display (run under xvfb-run)';

describe('first_paint', { skip: noDisplay }, () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'bench-probe-test-'));
  const probe = path.join(dir, 'first_paint');
  const painter = path.join(dir, 'paint_window');
  before(() => {
    const flags = ['-O2', '-std=c11', '-Wall', '-Wextra', '-Wpedantic', '-Werror'];
    execFileSync('cc', [...flags, '-o', probe, path.join(here, '..', 'first_paint.c'), '-lX11']);
    execFileSync('cc', [...flags, '-o', painter, path.join(here, 'paint_window.c'), '-lX11']);
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  /**
   * Runs the probe to its end with stdin closed, so a painted app is ended right away.
   * @param {string[]} args
   */
  async function runProbe(args) {
    const child = spawn(probe, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const [code] = await once(child, 'exit');
    return { code, stdout, stderr };
  }

  it('times a launch, measures all it started, and ends it all, detached daemons included', async () => {
    // The stand-in starts a daemon that leaves its process group and parent, as crash reporters do.
    const script = `(setsid sleep 600 &); exec "${painter}" 300 ${kBrand} 60`;
    const snapshot = path.join(dir, 'frame.ppm');
    const result = await launchAndMeasure({
      probe,
      command: ['sh', '-c', script],
      env: process.env,
      timeoutMs: 10000,
      settleMs: 200,
      probeOptions: ['--snapshot', snapshot],
    });
    assert.ok(result.paintMs >= 300 && result.paintMs < 10000, `paint after ${result.paintMs} ms`);
    assert.equal(result.color, kBrand);
    const frame = readFileSync(snapshot);
    const header = 'P6\n1280 820\n255\n';
    assert.equal(frame.subarray(0, header.length).toString(), header);
    assert.equal(frame.length, header.length + 1280 * 820 * 3);
    assert.deepEqual([...frame.subarray(header.length, header.length + 3)], [0x1f, 0x6f, 0x5c]);
    const labels = result.processes.map((p) => p.label).sort();
    assert.deepEqual(labels, ['paint_window', 'sleep']);
    assert.ok(result.processes.every((p) => p.pssKiB > 0 && p.rssKiB >= p.pssKiB));
    const measured = new Set(result.processes.map((p) => p.pid));
    const survivors = processTable().filter((p) => measured.has(p.pid) && p.state !== 'Z');
    assert.deepEqual(survivors, []);
  });

  it('reports, without a paint, a command that exits, fails to start or never shows a header bar', async () => {
    const noPaint = /no paint within 400 ms/;
    const soon = ['--timeout-ms', '400', '--'];
    const cases = [
      [['--', 'sh', '-c', 'exit 3'], /exited with status 3 before painting/],
      [['--', path.join(dir, 'missing')], /cannot run .*missing/],
      [['--color', kBrand, ...soon, painter, '0', 'ff0000', '60'], noPaint], // another colour than asked for
      [[...soon, painter, '0', 'f5f0e6', '60'], noPaint], // a light background, not a bar
      [[...soon, painter, '0', kBrand, '820'], noPaint], // a window filled with one colour
      [['--min-run', '100', ...soon, painter, '0', kBrand, '60'], noPaint], // a band thinner than asked for
    ];
    for (const [args, message] of cases) {
      const { code, stdout, stderr } = await runProbe(/** @type {string[]} */ (args));
      assert.equal(code, 1, stderr);
      assert.equal(stdout, '');
      assert.match(stderr, /** @type {RegExp} */ (message));
    }
    const leftovers = descendantsOf(processTable(), process.pid);
    assert.deepEqual(leftovers, [], 'every stand-in was ended');
  });

  it('ends the launch before its paint once its caller has gone (its stdin pipe closed)', async () => {
    const child = spawn(probe, ['--timeout-ms', '20000', '--', painter, '0', 'f5f0e6', '60'], {
      stdio: ['pipe', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const started = Date.now();
    child.stdin.end();
    const [code] = await once(child, 'exit');
    assert.equal(code, 1);
    assert.match(stderr, /stopped before the first paint/);
    assert.ok(Date.now() - started < 5000, 'ended well before its time-out');
    assert.deepEqual(descendantsOf(processTable(), process.pid), []);
  });

  it('refuses to start while the colour is already on screen', async () => {
    const other = spawn(painter, ['0', kBrand, '60'], { stdio: 'ignore' });
    try {
      await new Promise((resolve) => setTimeout(resolve, 500));
      const { code, stderr } = await runProbe(['--', 'true']);
      assert.equal(code, 1);
      assert.match(stderr, /header bar is already on screen/);
    } finally {
      other.kill();
      await once(other, 'exit');
    }
  });

  it('rejects bad arguments', async () => {
    const cases = [
      [],
      ['--'],
      ['--color', 'zz0000', '--', 'true'],
      ['--tolerance', '300', '--', 'true'],
      ['--bogus', '1', '--', 'true'],
    ];
    for (const args of cases) {
      const { code, stderr } = await runProbe(args);
      assert.equal(code, 2, args.join(' '));
      assert.match(stderr, /usage: first_paint/);
    }
  });
});
