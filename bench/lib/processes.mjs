// Process trees and their memory, read from /proc. Linux only.
//
// Memory is read from /proc/<pid>/smaps_rollup: Pss (proportional set size: each shared page divided
// among the processes mapping it, so shared libraries are counted once across a tree) and Rss (every
// resident page counted in full by every process mapping it).

import { readdirSync, readFileSync } from 'node:fs';

/**
 * Parses the text of /proc/<pid>/stat.
 * @param {string} text
 * @returns {{ ppid: number, state: string } | null} null when the text is not a stat line
 */
export function parseStat(text) {
  // The command name may hold spaces and parentheses: the fields after it start at the last ')'.
  const close = text.lastIndexOf(')');
  if (close < 0) return null;
  const fields = text.slice(close + 1).trim().split(/\s+/);
  const ppid = Number(fields[1]);
  if (!fields[0] || !Number.isInteger(ppid)) return null;
  return { state: fields[0], ppid };
}

/**
 * Parses the text of /proc/<pid>/smaps_rollup into kibibytes.
 * @param {string} text
 * @returns {{ pssKiB: number, rssKiB: number } | null} null when either figure is missing
 */
export function parseSmapsRollup(text) {
  const pss = /^Pss:\s+(\d+) kB$/m.exec(text);
  const rss = /^Rss:\s+(\d+) kB$/m.exec(text);
  if (!pss || !rss) return null;
  return { pssKiB: Number(pss[1]), rssKiB: Number(rss[1]) };
}

/**
 * The descendants of `root` (not `root` itself) in a table of processes, zombies left out.
 * @param {Array<{ pid: number, ppid: number, state: string }>} table
 * @param {number} root
 * @returns {number[]} pids, parents before their children
 */
export function descendantsOf(table, root) {
  /** @type {Map<number, number[]>} */
  const children = new Map();
  for (const { pid, ppid, state } of table) {
    if (state === 'Z') continue;
    const list = children.get(ppid) ?? [];
    list.push(pid);
    children.set(ppid, list);
  }
  const found = [];
  const queue = [...(children.get(root) ?? [])];
  const seen = new Set([root]);
  while (queue.length > 0) {
    const pid = /** @type {number} */ (queue.shift());
    if (seen.has(pid)) continue;
    seen.add(pid);
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

/** @param {string} path */
function readOrNull(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // the process ended between listing and reading
  }
}

/** Every process now visible in /proc. */
export function processTable() {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readOrNull(`/proc/${name}/stat`);
    const parsed = stat && parseStat(stat);
    if (parsed) table.push({ pid: Number(name), ...parsed });
  }
  return table;
}

/**
 * A short name for a process: Chromium's helpers are told apart by their --type (and utility
 * sub-type), everything else by its command name.
 * @param {string} comm contents of /proc/<pid>/comm
 * @param {string[]} argv from /proc/<pid>/cmdline
 */
export function labelProcess(comm, argv) {
  // Chromium rewrites its helpers' command lines into one space-separated string.
  if (argv.length === 1) argv = (argv[0] ?? '').split(' ');
  const option = (/** @type {string} */ name) =>
    argv.find((arg) => arg.startsWith(`--${name}=`))?.slice(name.length + 3);
  const type = option('type');
  const exe = (argv[0] ?? '').split('/').pop() ?? '';
  if (exe === 'chromium' || exe === 'chrome') {
    if (!type) return 'chromium (browser)';
    const subType = option('utility-sub-type');
    return `chromium ${type}${subType ? ` (${subType.replace(/\.mojom\./, ' ').split(' ').pop()})` : ''}`;
  }
  return comm.trim();
}

/**
 * Memory of every descendant of `root` now.
 * @param {number} root
 * @returns {Array<{ pid: number, label: string, pssKiB: number, rssKiB: number }>}
 */
export function measureTree(root) {
  const measured = [];
  for (const pid of descendantsOf(processTable(), root)) {
    const memory = parseSmapsRollup(readOrNull(`/proc/${pid}/smaps_rollup`) ?? '');
    if (!memory) continue; // ended meanwhile, or a kernel thread without memory
    const argv = (readOrNull(`/proc/${pid}/cmdline`) ?? '').split('\0').filter(Boolean);
    measured.push({ pid, label: labelProcess(readOrNull(`/proc/${pid}/comm`) ?? '?', argv), ...memory });
  }
  return measured;
}
