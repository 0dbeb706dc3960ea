// Turns the measured runs into the printed comparison: a table, then one line per figure with the
// ratio host/chromium and whether it meets the aim. Figures are reported, never judged as failures.

/** @typedef {import('./launch.mjs').LaunchResult} LaunchResult */

/**
 * @typedef {object} SideRuns
 * @property {LaunchResult[]} runs the successful launches
 * @property {string[]} failures messages of launches that did not paint or could not be measured
 *
 * @typedef {object} Sizes
 * @property {number} hostBytes the executable as built
 * @property {number | null} hostStrippedBytes
 * @property {number | null} assetBytes the compressed interface embedded in it
 * @property {number} chromiumBytes regular files of the Chromium packages
 * @property {number} chromiumFiles
 * @property {number} webkitBytes regular files of the WebKitGTK packages the host links against
 *
 * @typedef {object} Results
 * @property {SideRuns} host
 * @property {SideRuns} chromium
 * @property {Sizes} sizes
 */

/** @param {number[]} values non-empty */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const upper = sorted[middle] ?? 0;
  return sorted.length % 2 ? upper : ((sorted[middle - 1] ?? 0) + upper) / 2;
}

/** @param {LaunchResult} run */
export function totalPssKiB(run) {
  return run.processes.reduce((sum, p) => sum + p.pssKiB, 0);
}

/** @param {LaunchResult} run */
export function totalRssKiB(run) {
  return run.processes.reduce((sum, p) => sum + p.rssKiB, 0);
}

/**
 * Host over Chromium, or null when either side has no figure.
 * @param {number | null} host
 * @param {number | null} chromium
 */
export function ratio(host, chromium) {
  if (host === null || chromium === null || chromium === 0) return null;
  return host / chromium;
}

/**
 * The figures of one side, or nulls when it has no successful run.
 * @param {SideRuns} side
 */
export function summarize(side) {
  const runs = side.runs;
  if (runs.length === 0) {
    return {
      paintMedian: null,
      paintMin: null,
      pssMedian: null,
      rssMedian: null,
      processes: null,
      colors: '',
      typical: null,
    };
  }
  const byPss = [...runs].sort((a, b) => totalPssKiB(a) - totalPssKiB(b));
  const typical = /** @type {LaunchResult} */ (byPss[Math.floor((byPss.length - 1) / 2)]);
  return {
    paintMedian: median(runs.map((r) => r.paintMs)),
    paintMin: Math.min(...runs.map((r) => r.paintMs)),
    pssMedian: median(runs.map(totalPssKiB)),
    rssMedian: median(runs.map(totalRssKiB)),
    processes: median(runs.map((r) => r.processes.length)),
    colors: [...new Set(runs.map((r) => `#${r.color}`))].sort().join(' '),
    typical,
  };
}

const ms = (/** @type {number | null} */ v) => (v === null ? 'n/a' : `${v.toFixed(0)} ms`);
const mib = (/** @type {number | null} */ kib) => (kib === null ? 'n/a' : `${(kib / 1024).toFixed(1)} MiB`);
const mb = (/** @type {number | null} */ bytes) => (bytes === null ? 'n/a' : `${(bytes / 1e6).toFixed(2)} MB`);
const times = (/** @type {number | null} */ r) => (r === null ? 'n/a' : r < 0.01 ? r.toFixed(4) : r.toFixed(2));

/**
 * Rows as aligned columns: the first left-aligned, the others right-aligned.
 * @param {string[][]} rows first row is the header
 */
export function table(rows) {
  const widths = (rows[0] ?? []).map((_, column) => Math.max(...rows.map((row) => (row[column] ?? '').length)));
  return rows
    .map((row) =>
      row
        .map((cell, column) => (column === 0 ? cell.padEnd(widths[0] ?? 0) : cell.padStart(widths[column] ?? 0)))
        .join('   ')
        .trimEnd(),
    )
    .join('\n');
}

/**
 * How a side's typical run divides its memory among its processes, grouped by label.
 * @param {string} title
 * @param {LaunchResult | null} run
 */
function breakdown(title, run) {
  if (!run) return `${title}: no successful run`;
  /** @type {Map<string, { count: number, pss: number, rss: number }>} */
  const groups = new Map();
  for (const p of run.processes) {
    const group = groups.get(p.label) ?? { count: 0, pss: 0, rss: 0 };
    group.count += 1;
    group.pss += p.pssKiB;
    group.rss += p.rssKiB;
    groups.set(p.label, group);
  }
  const rows = [...groups.entries()]
    .sort((a, b) => b[1].pss - a[1].pss)
    .map(([label, g]) => [`  ${g.count} × ${label}`, mib(g.pss), mib(g.rss)]);
  return `${title}:\n${table([['  processes', 'PSS', 'RSS'], ...rows])}`;
}

/**
 * One closing line: the two figures, their ratio and, where there is one, the aim and its verdict.
 * @param {string} figure
 * @param {string} hostText
 * @param {string} chromiumText
 * @param {number | null} value the ratio
 * @param {{ text: string, met: (r: number) => boolean, value?: number | null } | null} aim `value`
 *   replaces the ratio as what the aim judges (the size aim is on the executable itself)
 */
function ratioLine(figure, hostText, chromiumText, value, aim) {
  const line = `${figure}: host ${hostText} vs chromium ${chromiumText}, ratio ${times(value)}`;
  if (!aim) return line;
  const judged = aim.value === undefined ? value : aim.value;
  const verdict = judged === null ? 'aim: n/a' : aim.met(judged) ? 'aim met' : 'aim missed';
  return `${line} — ${verdict} (${aim.text})`;
}

/**
 * @param {Results} results
 * @returns {string}
 */
export function renderReport({ host, chromium, sizes }) {
  const h = summarize(host);
  const c = summarize(chromium);
  const startRatio = ratio(h.paintMedian, c.paintMedian);
  const pssRatio = ratio(h.pssMedian, c.pssMedian);
  const rssRatio = ratio(h.rssMedian, c.rssMedian);
  const sizeRatio = ratio(sizes.hostBytes, sizes.chromiumBytes);
  const withRuntimeRatio = ratio(sizes.hostBytes + sizes.webkitBytes, sizes.chromiumBytes);

  const rows = [
    ['', 'desktop host', 'chromium app', 'host/chromium'],
    ['cold start to first paint, median', ms(h.paintMedian), ms(c.paintMedian), times(startRatio)],
    ['cold start to first paint, min', ms(h.paintMin), ms(c.paintMin), times(ratio(h.paintMin, c.paintMin))],
    ['memory, all processes, PSS (median)', mib(h.pssMedian), mib(c.pssMedian), times(pssRatio)],
    ['memory, all processes, RSS (median)', mib(h.rssMedian), mib(c.rssMedian), times(rssRatio)],
    ['processes', String(h.processes ?? 'n/a'), String(c.processes ?? 'n/a'), ''],
    ['header bar colour at first paint', h.colors || 'n/a', c.colors || 'n/a', ''],
    [
      'on disk: executable as built / Chromium packages',
      mb(sizes.hostBytes),
      mb(sizes.chromiumBytes),
      times(sizeRatio),
    ],
    ['  executable stripped', mb(sizes.hostStrippedBytes), '', ''],
    ['  embedded interface (compressed)', mb(sizes.assetBytes), '', ''],
    ['  WebKitGTK shared libraries (system)', mb(sizes.webkitBytes), '', ''],
    ['successful runs', String(host.runs.length), String(chromium.runs.length), ''],
  ];

  const lines = [
    table(rows),
    '',
    breakdown('desktop host, run with the median PSS', h.typical),
    '',
    breakdown('chromium app, run with the median PSS', c.typical),
    '',
    ratioLine('start-up', `${ms(h.paintMedian)}`, `${ms(c.paintMedian)} (median)`, startRatio, {
      text: 'at most 0.50',
      met: (r) => r <= 0.5,
    }),
    ratioLine('memory (PSS)', mib(h.pssMedian), `${mib(c.pssMedian)} (median)`, pssRatio, {
      text: 'at most 0.50',
      met: (r) => r <= 0.5,
    }),
    ratioLine('memory (RSS)', mib(h.rssMedian), `${mib(c.rssMedian)} (median)`, rssRatio, null),
    ratioLine(
      'size',
      `executable ${mb(sizes.hostBytes)} (stripped ${mb(sizes.hostStrippedBytes)})`,
      `${mb(sizes.chromiumBytes)} in ${sizes.chromiumFiles} files`,
      sizeRatio,
      { text: 'executable under 15 MB', met: (bytes) => bytes < 15e6, value: sizes.hostBytes },
    ),
    ratioLine(
      'size with the shared WebKitGTK runtime',
      mb(sizes.hostBytes + sizes.webkitBytes),
      mb(sizes.chromiumBytes),
      withRuntimeRatio,
      null,
    ),
  ];
  // A theme applied by script may or may not make the first frame, so one side can show two colours;
  // no colour in common points at two different interface builds.
  const hostColors = h.colors.split(' ');
  if (h.colors && c.colors && !c.colors.split(' ').some((color) => hostColors.includes(color))) {
    lines.push(
      'note: the two sides first painted different header colours; is the executable built from the same',
      'interface build as build/interface? (make bench rebuilds both)',
    );
  }
  for (const [name, side] of /** @type {const} */ ([['desktop host', host], ['chromium app', chromium]])) {
    for (const failure of side.failures) lines.push(`failed ${name} run: ${failure}`);
  }
  return lines.join('\n');
}
