// Summaries of timed runs: the median and the nearest-rank percentiles the benches print.

import { median } from './report.mjs';

/**
 * The nearest-rank percentile: the smallest value that at least `p` percent of the values are at
 * or below (so p95 of fewer than 20 values is the largest).
 * @param {number[]} values non-empty
 * @param {number} p in (0, 100]
 * @returns {number}
 */
export function percentile(values, p) {
  if (values.length === 0) throw new Error('percentile of no values');
  if (!(p > 0 && p <= 100)) throw new Error(`percentile out of range: ${p}`);
  const sorted = [...values].sort((a, b) => a - b);
  return /** @type {number} */ (sorted[Math.ceil((p / 100) * sorted.length) - 1]);
}

/**
 * @typedef {{ runs: number, median: number, p95: number, min: number, max: number }} TimeSummary
 */

/**
 * @param {number[]} values non-empty, in milliseconds
 * @returns {TimeSummary}
 */
export function summarizeTimes(values) {
  return {
    runs: values.length,
    median: median(values),
    p95: percentile(values, 95),
    min: Math.min(...values),
    max: Math.max(...values),
  };
}
