// Where the benchmarks find what they measure (the repository's build, Debian's Chromium) and how busy
// the machine is while they run.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

/** The repository's root folder. */
export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const chromiumPath = process.env.VMR_CHROMIUM ?? '/usr/bin/chromium';
export const serviceBinary = path.join(repoRoot, 'build/vellumora-service');
export const webRoot = path.join(repoRoot, 'build/interface');

/** The 1-minute load average: the figures mean little on a machine busy with other work. */
export function loadAverage() {
  try {
    return readFileSync('/proc/loadavg', 'utf8').split(' ')[0] ?? '?';
  } catch {
    return '?';
  }
}
