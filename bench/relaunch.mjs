#!/usr/bin/env node
// Two relaunch figures of the desktop host, each over several runs in a fresh user environment:
//
//   restart   the time from the page asking for a restart (process.restart: the host replaces itself
//             with execv, as after an update) to the new window's first frame showing the header bar,
//             seen on the X screen by the first-paint probe. The request reaches the page through a
//             WebDriver call started by the probe, so the figure includes that delivery (a few ms).
//   handover  the time from the start of a second process launched with a share link (what the
//             system does when a link is opened) to the running client's interface changing its
//             route, read from the page's own clock (aim: under 150 ms).
//
//   node bench/relaunch.mjs restart|handover [--runs N] [--timeout-ms N]
//
// Needs an X display (scripts/bench runs it under Xvfb), WebKitWebDriver, curl, the built client and,
// for restart, the probe in build/bench/. Slow figures are reported, never a failure; the exit status
// is non-zero only when nothing could be measured.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { parsePaintLine } from './lib/launch.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { descendantsOf, processTable } from './lib/processes.mjs';
import { summarizeTimes } from './lib/stats.mjs';
import { within } from './lib/timeout.mjs';
import { repoRoot } from './lib/workplace.mjs';

const hostBinary = path.join(repoRoot, 'build/vellumora');
const probe = path.join(repoRoot, 'build/bench/first_paint');
const kHandoverAimMs = 150;
const interfaceShown = `return (document.querySelector('#root')?.childElementCount ?? 0) > 0`;

/** @returns {Promise<number>} */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

/** @param {number} ms */
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * A fresh home and XDG folders: no earlier run's single instance or storage is reused.
 * @param {string} dir
 */
function userEnvironment(dir) {
  /** @type {NodeJS.ProcessEnv} */
  const env = { PATH: process.env.PATH, DISPLAY: process.env.DISPLAY, NO_AT_BRIDGE: '1' };
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
  const folders = { HOME: 'home', XDG_RUNTIME_DIR: 'runtime', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data' };
  for (const [name, folder] of Object.entries(folders)) {
    const full = path.join(dir, folder);
    mkdirSync(full, { mode: 0o700 });
    env[name] = full;
  }
  env.XDG_CACHE_HOME = path.join(dir, 'home');
  env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
  return env;
}

/**
 * The client started by WebKitWebDriver with automation allowed, its interface shown.
 * @param {NodeJS.ProcessEnv} env
 */
async function startClient(env) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  /**
   * @param {string} method
   * @param {string} route
   * @param {unknown} [body]
   * @returns {Promise<any>} the answer's value (WebDriver answers are untyped JSON)
   */
  const request = async (method, route, body) => {
    const response = await fetch(base + route, {
      method,
      headers: body ? { 'content-type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const payload = /** @type {{ value: unknown }} */ (await response.json());
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(payload.value)}`);
    return payload.value;
  };
  for (let i = 0; ; i += 1) {
    try {
      await request('GET', '/status');
      break;
    } catch (error) {
      if (i === 100) throw error;
      await sleep(100);
    }
  }
  const { sessionId } = await request('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: hostBinary, args: ['--automation'] } } },
  });
  const sessionUrl = `${base}/session/${sessionId}`;
  /** @param {string} script */
  const execute = (script) => request('POST', `/session/${sessionId}/execute/sync`, { script, args: [] });
  /** @param {string} script @param {number} timeoutMs */
  const waitFor = async (script, timeoutMs) => {
    const deadline = Date.now() + timeoutMs;
    while (!(await execute(script))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await sleep(20);
    }
  };
  await waitFor(interfaceShown, 30000);
  const pid = descendantsOf(processTable(), /** @type {number} */ (driver.pid)).find(
    (candidate) => executableOf(candidate) === hostBinary,
  );
  const stop = async () => {
    if (pid) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    driver.kill('SIGTERM');
    await within(once(driver, 'exit'), 5000, null);
  };
  return { sessionUrl, execute, waitFor, pid, stop };
}

/** @param {number} pid */
function executableOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return ''; // gone, or not ours
  }
}

/**
 * Runs the probe on `command` and gives the time to the first frame with a header bar.
 * @param {string[]} command
 * @param {number} timeoutMs
 * @returns {Promise<number>}
 */
async function firstPaintAfter(command, timeoutMs) {
  const child = spawn(probe, ['--timeout-ms', String(timeoutMs), '--', ...command], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => (stdout += chunk));
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  await once(child, 'exit');
  const paint = parsePaintLine(stdout);
  if (!paint) throw new Error(`no first paint after the restart:\n${stderr.trim()}`);
  return paint.ms;
}

/**
 * One restart: a client shows its interface, hides it (so that only the new window's header bar can
 * count), then the probe starts a WebDriver call that asks the page for process.restart.
 * @param {string} scratch
 * @param {number} timeoutMs
 */
async function restartOnce(scratch, timeoutMs) {
  const dir = mkdtempSync(path.join(scratch, 'restart-'));
  const client = await startClient(userEnvironment(dir));
  try {
    await client.execute(`document.documentElement.style.visibility = 'hidden'; return true`);
    await sleep(300);
    const call = path.join(dir, 'restart.json');
    writeFileSync(
      call,
      JSON.stringify({
        script: `window.__VELLUMORA_HOST__.facility('process', 'restart', {}).then(arguments[0], arguments[0]);`,
        args: [],
      }),
    );
    const trigger =
      `curl -s -m 30 -H 'content-type: application/json' --data-binary @'${call}' ` +
      `'${client.sessionUrl}/execute/async' >/dev/null; exec sleep 120`;
    const ms = await firstPaintAfter(['/bin/sh', '-c', trigger], timeoutMs);
    if (!client.pid || executableOf(client.pid) !== hostBinary) {
      throw new Error('the client did not restart in place (execv)');
    }
    return ms;
  } finally {
    await client.stop();
  }
}

/**
 * A share deep link of its own for each run, so that each one changes the route.
 * @param {number} run
 */
const shareLink = (run) =>
  `vellumora://share/Ab0_-Ab0_-Ab0_-Ab${String(run).padStart(4, '0')}?code=${'Zy9-_'.repeat(8)}`;

/**
 * Second launches with a share link into one running client. The first one (which may arrive before
 * the interface listens) is not counted.
 * @param {string} scratch
 * @param {number} runs
 * @param {number} timeoutMs
 */
async function handovers(scratch, runs, timeoutMs) {
  const env = userEnvironment(mkdtempSync(path.join(scratch, 'handover-')));
  const client = await startClient(env);
  /** @type {number[]} */
  const times = [];
  try {
    await client.execute(`window.__routeChangedAt = null;
      window.addEventListener('hashchange', () => { window.__routeChangedAt ??= Date.now(); });
      return true`);
    for (let run = 0; run <= runs; run += 1) {
      await client.execute('window.__routeChangedAt = null; return true');
      const started = Date.now();
      const second = spawn(hostBinary, [shareLink(run)], { env, stdio: 'ignore' });
      const ended = once(second, 'exit');
      await client.waitFor('return window.__routeChangedAt !== null', run === 0 ? 30000 : timeoutMs);
      const changedAt = /** @type {number} */ (await client.execute('return window.__routeChangedAt'));
      await within(ended, 10000, null);
      if (run > 0) times.push(changedAt - started);
    }
  } finally {
    await client.stop();
  }
  return times;
}

/** @param {import('./lib/stats.mjs').TimeSummary} s */
const describeTimes = (s) =>
  `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms (min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)}; ${s.runs} runs)`;

async function main() {
  const [mode, ...rest] = process.argv.slice(2);
  if (mode !== 'restart' && mode !== 'handover') throw new Error('usage: relaunch.mjs restart|handover [--runs N]');
  const options = parseWholeNumberOptions(
    rest,
    { runs: mode === 'restart' ? 5 : 10, timeoutMs: 30000 },
    { '--runs': ['runs', 1, 50], '--timeout-ms': ['timeoutMs', 1000, 600000] },
  );
  if (!process.env.DISPLAY) throw new Error('no X display: run through scripts/bench, which starts Xvfb');
  const scratch = mkdtempSync(path.join(tmpdir(), 'vellumora-relaunch-'));
  try {
    if (mode === 'restart') {
      /** @type {number[]} */
      const times = [];
      for (let run = 0; run < options.runs; run += 1) times.push(await restartOnce(scratch, options.timeoutMs));
      console.log(`update restart to the new window's first paint: ${describeTimes(summarizeTimes(times))}`);
    } else {
      const summary = summarizeTimes(await handovers(scratch, options.runs, options.timeoutMs));
      const verdict = summary.median <= kHandoverAimMs ? 'within' : 'ABOVE';
      console.log(
        `share link hand-over, second launch to route change: ${describeTimes(summary)}; ` +
          `${verdict} the aim of ${kHandoverAimMs} ms`,
      );
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`relaunch bench: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
});
