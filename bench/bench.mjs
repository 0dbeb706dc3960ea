#!/usr/bin/env node
// Compares, in one run, the desktop host with the same interface build opened as a Chromium app
// window: cold start to first paint, resident memory of every process each side starts, and size on
// disk. Runs inside an X server (scripts/bench starts Xvfb) with the first-paint probe built into
// build/bench/. Prints figures and ratios; a slow figure is reported, never a failure. Exits non-zero
// only when a side could not be measured at all.
//
//   node bench/bench.mjs [--runs N] [--settle-ms N] [--timeout-ms N] [--color RRGGBB]
//
// First paint is the first frame showing the page's header bar, in whatever colour the interface's
// theme gives it (--color pins one). The frame each side was first seen with is kept in
// build/bench/ for a look.

import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchAndMeasure, stopAllLaunches } from './lib/launch.mjs';
import { parseWholeNumberOptions } from './lib/options.mjs';
import { recordFigure } from './lib/figures.mjs';
import { renderReport, summarize, totalPssKiB } from './lib/report.mjs';
import { installedSize, packageVersion, strippedSize } from './lib/sizes.mjs';
import { startWebsite } from './lib/website.mjs';
import { loadAverage, repoRoot as root, serviceBinary, webRoot } from './lib/workplace.mjs';

const kWindow = { width: 1280, height: 820 };
const kChromiumPackages = ['chromium', 'chromium-common'];
const kWebkitPackages = ['libwebkit2gtk-4.1-0', 'libjavascriptcoregtk-4.1-0'];

/**
 * @typedef {{ runs: number, settleMs: number, timeoutMs: number, color: string | null }} Options
 * @param {string[]} argv
 * @returns {Options}
 */
export function parseArguments(argv) {
  /** @type {string[]} */
  const numbers = [];
  /** @type {string | null} */
  let color = null;
  for (let i = 0; i < argv.length; i += 2) {
    if (argv[i] !== '--color') {
      numbers.push(/** @type {string} */ (argv[i]), ...argv.slice(i + 1, i + 2));
      continue;
    }
    const match = /^#?([0-9a-fA-F]{6})$/.exec(argv[i + 1] ?? '');
    if (!match) throw new Error('--color needs a colour as RRGGBB');
    color = /** @type {string} */ (match[1]).toLowerCase();
  }
  const options = parseWholeNumberOptions(
    numbers,
    { runs: 5, settleMs: 3000, timeoutMs: 60000 },
    {
      '--runs': ['runs', 1, 50],
      '--settle-ms': ['settleMs', 0, 60000],
      '--timeout-ms': ['timeoutMs', 1000, 600000],
    },
  );
  return { ...options, color };
}

/** @param {string[]} candidates relative to the repository */
function firstExisting(candidates) {
  return candidates.map((p) => path.join(root, p)).find((p) => existsSync(p)) ?? null;
}

/**
 * A clean environment for one launch: a fresh home and XDG folders, so nothing of an earlier run
 * (caches, profiles, a running single instance) is reused. Only what an X app needs is passed on.
 * @param {string} dir an empty folder owned by this run
 * @returns {NodeJS.ProcessEnv}
 */
function isolatedEnvironment(dir) {
  const env = /** @type {NodeJS.ProcessEnv} */ ({});
  for (const name of ['PATH', 'DISPLAY', 'XAUTHORITY', 'LANG', 'LC_ALL', 'TZ']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  const folders = {
    HOME: 'home',
    XDG_RUNTIME_DIR: 'runtime',
    XDG_CONFIG_HOME: 'config',
    XDG_DATA_HOME: 'data',
    XDG_CACHE_HOME: 'cache',
  };
  for (const [name, folder] of Object.entries(folders)) {
    const full = path.join(dir, folder);
    mkdirSync(full, { mode: 0o700 });
    env[name] = full;
  }
  env.NO_AT_BRIDGE = '1';
  // No session bus for either side: a caller's desktop bus would let accessibility and other bus
  // services start outside the measured process tree, and an unusable address stops any autolaunch.
  env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
  return env;
}

/**
 * @param {string} hostBinary
 * @param {string} url the website
 */
function sides(hostBinary, url) {
  return {
    host: { title: 'desktop host', command: () => [hostBinary] },
    chromium: {
      title: 'chromium app',
      command: (/** @type {string} */ dir) => [
        '/usr/bin/chromium',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        // Keeps Chromium from covering the page with a bar warning about --no-sandbox.
        '--test-type',
        `--user-data-dir=${path.join(dir, 'chromium-profile')}`,
        `--window-size=${kWindow.width},${kWindow.height}`,
        '--window-position=0,0',
        `--app=${url}`,
      ],
    },
  };
}

/** @param {string} url */
async function checkWebsite(url) {
  const response = await fetch(url, { signal: AbortSignal.timeout(10000) });
  const body = await response.text();
  if (!response.ok || !/<html/i.test(body)) {
    throw new Error(`${url} does not answer with the interface's page (HTTP ${response.status})`);
  }
}

/**
 * Moves a first-paint frame into build/bench/, as PNG where ImageMagick is installed.
 * @param {string} ppm
 * @param {string} name without extension
 * @returns {string} the kept file, or '' when there was none
 */
function keepSnapshot(ppm, name) {
  if (!existsSync(ppm)) return '';
  const dir = path.join(root, 'build/bench');
  const png = path.join(dir, `${name}.png`);
  try {
    execFileSync('/usr/bin/convert', [ppm, png], { stdio: 'ignore', timeout: 20000 });
    return png;
  } catch {
    const kept = path.join(dir, `${name}.ppm`);
    copyFileSync(ppm, kept);
    return kept;
  }
}

function measureSizes(/** @type {string} */ hostBinary) {
  const assets = path.join(path.dirname(hostBinary), 'src', 'interface_assets.bin');
  const chromium = installedSize(kChromiumPackages);
  const webkit = installedSize(kWebkitPackages);
  return {
    hostBytes: statSync(hostBinary).size,
    hostStrippedBytes: strippedSize(hostBinary),
    assetBytes: existsSync(assets) ? statSync(assets).size : null,
    chromiumBytes: chromium.bytes,
    chromiumFiles: chromium.files,
    webkitBytes: webkit.bytes,
  };
}

/**
 * Start-up and memory for the combined table: the desktop host against the Chromium app window.
 * @param {{ host: import('./lib/report.mjs').SideRuns, chromium: import('./lib/report.mjs').SideRuns }} results
 */
function recordStartFigures(results) {
  const host = summarize(results.host);
  const chromium = summarize(results.chromium);
  const mib = (/** @type {number | null} */ kib) => (kib === null ? null : kib / 1024);
  const vsChromium = (/** @type {string} */ figure, /** @type {number | null} */ h, /** @type {number | null} */ c, /** @type {string} */ unit, /** @type {string} */ aim) =>
    recordFigure({ figure, side: 'desktop host', value: h, unit, reference: c, referenceName: 'Chromium app window', aim });
  vsChromium('cold start to first paint (median)', host.paintMedian, chromium.paintMedian, 'ms', 'ratio ≤ 0.5');
  vsChromium('memory of all processes, PSS (median)', mib(host.pssMedian), mib(chromium.pssMedian), 'MiB', 'ratio ≤ 0.6');
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  if (!process.env.DISPLAY) throw new Error('no X display: run through scripts/bench, which starts Xvfb');
  const probe = path.join(root, 'build/bench/first_paint');
  const hostBinary = firstExisting(['build/vellumora', 'build-host/vellumora']);
  if (!existsSync(probe)) throw new Error(`no probe at ${probe}: run scripts/bench`);
  if (!hostBinary) throw new Error('no desktop host built: run make build');

  const website = await startWebsite({ serviceBinary, webRoot });
  const scratch = mkdtempSync(path.join(tmpdir(), 'vellumora-bench-'));
  /** @type {Promise<void> | null} */
  let stopping = null;
  const stopAll = () =>
    (stopping ??= website.stop().then(() => rmSync(scratch, { recursive: true, force: true })));
  // Interrupted: no new launch starts, and the app being measured is ended before its folders and
  // the website go.
  let interrupted = false;
  for (const signal of /** @type {const} */ (['SIGINT', 'SIGTERM'])) {
    process.once(signal, () => {
      interrupted = true;
      console.error(`bench: ${signal}, stopping`);
      void stopAllLaunches()
        .then(stopAll)
        .finally(() => process.exit(130));
    });
  }

  try {
    await checkWebsite(website.url);
    const which = sides(hostBinary, website.url);
    console.log('Vellumora desktop host vs the same interface build in a Chromium app window');
    const webkitVersion = packageVersion('libwebkit2gtk-4.1-0');
    console.log(`  desktop host: ${path.relative(root, hostBinary)} (WebKitGTK ${webkitVersion})`);
    console.log(`  chromium app: /usr/bin/chromium ${packageVersion('chromium')} --app=${website.url}`);
    console.log(`  website:      ${website.description}; not counted on either side`);
    console.log(`  ${options.runs} runs each, alternating, each with a fresh home and profile (cold for the app;`);
    console.log('  the OS page cache is warm). First paint: spawn to the first frame on screen showing the');
    const bar = options.color ? `header bar in #${options.color}` : 'header bar';
    console.log(`  page's ${bar}. Memory: ${options.settleMs} ms after the paint, summed over the`);
    console.log('  launched process and all its descendants; PSS counts shared pages once (and so drops');
    console.log('  while another Chromium or WebKit process on the machine maps the same libraries).');
    console.log(`  load average at start: ${loadAverage()} on ${cpus().length} cores`);
    console.log('');

    /** @type {Record<'host' | 'chromium', import('./lib/report.mjs').SideRuns>} */
    const results = { host: { runs: [], failures: [] }, chromium: { runs: [], failures: [] } };
    /** @type {string[]} */
    const snapshots = [];
    for (const name of ['host', 'chromium']) {
      for (const ext of ['png', 'ppm']) rmSync(path.join(root, `build/bench/first-paint-${name}.${ext}`), { force: true });
    }
    for (let run = 0; run < options.runs; run += 1) {
      /** @type {Array<'host' | 'chromium'>} */
      const order = run % 2 === 0 ? ['host', 'chromium'] : ['chromium', 'host'];
      for (const name of order) {
        if (interrupted) return 130;
        const side = which[name];
        const dir = mkdtempSync(path.join(scratch, `${name}-`));
        const snapshot = results[name].runs.length === 0 ? path.join(dir, 'first-paint.ppm') : null;
        try {
          const result = await launchAndMeasure({
            probe,
            command: side.command(dir),
            env: isolatedEnvironment(dir),
            timeoutMs: options.timeoutMs,
            settleMs: options.settleMs,
            probeOptions: [
              ...(options.color ? ['--color', options.color] : []),
              ...(snapshot ? ['--snapshot', snapshot] : []),
            ],
          });
          if (snapshot) snapshots.push(keepSnapshot(snapshot, `first-paint-${name}`));
          results[name].runs.push(result);
          const pss = (totalPssKiB(result) / 1024).toFixed(1);
          const paint = result.paintMs.toFixed(0);
          const count = result.processes.length;
          const figures = `first paint ${paint} ms, ${pss} MiB PSS in ${count} processes`;
          console.error(`run ${run + 1}/${options.runs} ${side.title}: ${figures}`);
        } catch (error) {
          const message = error instanceof Error ? error.message : String(error);
          results[name].failures.push(message);
          console.error(`run ${run + 1}/${options.runs} ${side.title}: failed: ${message}`);
        } finally {
          rmSync(dir, { recursive: true, force: true });
        }
      }
    }

    console.log(`load average at end: ${loadAverage()}`);
    console.log('');
    console.log(renderReport({ ...results, sizes: measureSizes(hostBinary) }));
    recordStartFigures(results);
    const kept = snapshots.filter(Boolean).map((file) => path.relative(root, file));
    if (kept.length > 0) console.log(`first frames seen: ${kept.join(', ')}`);
    return results.host.runs.length > 0 && results.chromium.runs.length > 0 ? 0 : 1;
  } finally {
    await stopAll();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().then(
    (code) => {
      process.exitCode = code;
    },
    (error) => {
      console.error(`bench: ${error instanceof Error ? error.message : String(error)}`);
      process.exitCode = 1;
    },
  );
}
