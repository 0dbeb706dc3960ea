// One cold launch through the first-paint probe: time to first paint, then the settled memory of
// everything the launch started, then an orderly end. Every wait has a time-out and everything
// started is ended, whatever happens.

import { spawn } from 'node:child_process';
import { once } from 'node:events';

import { measureTree } from './processes.mjs';
import { within } from './timeout.mjs';

const kStderrKeep = 8000; // characters of the probe's (and the app's) stderr kept for error reports
const kEndTimeoutMs = 15000; // the probe's own ending takes up to ~7 s

/** Probes still running, with their exits, for stopAllLaunches(). */
/** @type {Map<import('node:child_process').ChildProcess, Promise<unknown>>} */
const running = new Map();

/**
 * Asks every running probe to end its app and waits (bounded) until they have: for an interrupted
 * bench, so that nothing is left running and no app still writes into folders about to be removed.
 */
export async function stopAllLaunches() {
  for (const probe of running.keys()) probe.kill('SIGTERM');
  await within(Promise.all(running.values()), kEndTimeoutMs, null);
}

/**
 * @typedef {{ pid: number, label: string, pssKiB: number, rssKiB: number }} MeasuredProcess
 * @typedef {{ paintMs: number, color: string, processes: MeasuredProcess[] }} LaunchResult
 *   `color` is the header bar's colour at the first paint, as rrggbb
 * @typedef {{ ms: number, pid: number, color: string }} PaintLine
 */

/**
 * Reads the probe's report line.
 * @param {string} text the probe's stdout so far
 * @returns {PaintLine | null}
 */
export function parsePaintLine(text) {
  const match = /^first_paint_ms=(\d+(?:\.\d+)?) pid=(\d+) color=([0-9a-f]{6})$/m.exec(text);
  if (!match) return null;
  return { ms: Number(match[1]), pid: Number(match[2]), color: /** @type {string} */ (match[3]) };
}

/**
 * @param {object} request
 * @param {string} request.probe path of the first_paint binary
 * @param {string[]} request.command the program and its arguments
 * @param {NodeJS.ProcessEnv} request.env its environment
 * @param {number} request.timeoutMs longest wait for the first paint
 * @param {number} request.settleMs wait between the paint and the memory reading
 * @param {string[]} [request.probeOptions] more options for the probe (--color, --snapshot)
 * @returns {Promise<LaunchResult>} rejects with the probe's stderr when no paint was seen
 */
export async function launchAndMeasure({ probe, command, env, timeoutMs, settleMs, probeOptions = [] }) {
  const child = spawn(probe, ['--timeout-ms', String(timeoutMs), ...probeOptions, '--', ...command], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-kStderrKeep);
  });
  const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  running.set(child, exited);
  void exited.then(() => running.delete(child));
  child.on('error', () => {}); // surfaces through `exited` or the paint wait below
  child.stdin.on('error', () => {}); // a probe that already ended has nothing left to stop

  /** @type {PaintLine | null} */
  let paint = null;
  try {
    paint = await waitForPaintLine(child, exited, timeoutMs + 10000);
    if (!paint) {
      const { code, signal } = await exited;
      throw new Error(`no first paint (probe ${signal ?? `exit ${code}`}):\n${stderr.trim()}`);
    }
    await within(exited, settleMs, null);
    const processes = measureTree(/** @type {number} */ (child.pid));
    if (processes.length === 0) throw new Error(`the app ended before its memory was read:\n${stderr.trim()}`);
    return { paintMs: paint.ms, color: paint.color, processes };
  } finally {
    await endProbe(child, exited, paint?.pid);
  }
}

/**
 * @param {import('node:child_process').ChildProcessWithoutNullStreams} child
 * @param {Promise<unknown>} exited
 * @param {number} withinMs
 * @returns {Promise<PaintLine | null>}
 */
async function waitForPaintLine(child, exited, withinMs) {
  let stdout = '';
  child.stdout.setEncoding('utf8');
  /** @type {Promise<PaintLine>} */
  const line = new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const paint = parsePaintLine(stdout);
      if (paint) resolve(paint);
    });
  });
  return within(Promise.race([line, exited.then(() => null)]), withinMs, null);
}

/**
 * Closing the probe's stdin asks it to end what it started. A probe that does not finish in time is
 * killed, and so is the process group of the app it launched, which would outlive it.
 * @param {import('node:child_process').ChildProcessWithoutNullStreams} child
 * @param {Promise<unknown>} exited
 * @param {number | undefined} appPid the launched app, which leads its own process group
 */
async function endProbe(child, exited, appPid) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.stdin.end();
  const ended = await within(exited.then(() => true), kEndTimeoutMs, false);
  if (ended) return;
  child.kill('SIGKILL');
  await within(exited, 2000, null);
  if (appPid === undefined) return;
  try {
    process.kill(-appPid, 'SIGKILL');
  } catch {
    // the group is already gone
  }
}
