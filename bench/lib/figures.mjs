// The combined table of `make bench`: each benchmark records its headline figures here as it reports
// them, and bench/summary.mjs prints them all at the end in one table, each beside its reference (the
// Chromium app window, pdf.js's own viewer, or the aim where nothing compares) with the ratio.

import { appendFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { repoRoot } from './workplace.mjs';

/** One line of JSON per figure, emptied by scripts/bench before the benchmarks run. */
export const figuresFile = process.env.VMR_BENCH_FIGURES ?? path.join(repoRoot, 'build/bench/figures.jsonl');

/**
 * @typedef {object} Figure
 * @property {string} figure what was measured
 * @property {string} side where: "website (Chromium)" or "desktop host"
 * @property {number | null} value the measurement
 * @property {string} unit "ms", "MiB", "×" ...
 * @property {number | null} reference what the value is compared with
 * @property {string} referenceName what the reference is ("Chromium app window", "pdf.js viewer", "aim")
 * @property {string} aim the aim, as text
 */

/** Adds a figure to the run's table; never fails the benchmark that measured it. */
export function recordFigure(/** @type {Figure} */ figure) {
  try {
    mkdirSync(path.dirname(figuresFile), { recursive: true });
    appendFileSync(figuresFile, `${JSON.stringify(figure)}\n`);
  } catch {
    // The figure is still in that benchmark's own report.
  }
}

/** The figures of a figures file's text; lines that are not figures are skipped. */
export function parseFigures(/** @type {string} */ text) {
  /** @type {Figure[]} */
  const figures = [];
  for (const line of text.split('\n')) {
    if (line.trim() === '') continue;
    try {
      const value = JSON.parse(line);
      if (typeof value?.figure === 'string' && typeof value?.side === 'string') figures.push(value);
    } catch {
      // A line cut short by a benchmark that stopped: left out.
    }
  }
  return figures;
}

const amount = (/** @type {number | null} */ value, /** @type {string} */ unit) =>
  value === null || !Number.isFinite(value)
    ? 'n/a'
    : `${value >= 100 ? value.toFixed(0) : value.toFixed(2)}${unit === '×' ? '×' : ` ${unit}`}`;

/** The figures as aligned rows: figure, side, measured, reference, ratio, aim. */
export function figuresTable(/** @type {Figure[]} */ figures) {
  const rows = [['figure', 'where', 'measured', 'reference', 'ratio', 'aim']];
  for (const f of figures) {
    const ratio =
      f.value !== null && f.reference !== null && f.reference !== 0 ? (f.value / f.reference).toFixed(2) : 'n/a';
    rows.push([f.figure, f.side, amount(f.value, f.unit), `${amount(f.reference, f.unit)} ${f.referenceName}`, ratio, f.aim]);
  }
  const widths = [0, 1, 2, 3, 4, 5].map((column) => Math.max(...rows.map((row) => (row[column] ?? '').length)));
  return rows.map((row) => row.map((cell, column) => cell.padEnd(widths[column] ?? 0)).join('  ').trimEnd()).join('\n');
}

/** The table of the figures file, or a line saying there is none. */
export function renderFigures(file = figuresFile) {
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return 'no figures were recorded';
  }
  const figures = parseFigures(text);
  return figures.length === 0 ? 'no figures were recorded' : figuresTable(figures);
}
