// What each side puts on disk: the host's one executable (with the interface embedded), stripped and
// as built, and the files of the Debian packages a Chromium app window runs from.

import { execFileSync } from 'node:child_process';
import { copyFileSync, lstatSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

/**
 * Size in bytes of `binary` after `strip`, measured on a copy.
 * @param {string} binary
 * @returns {number | null} null when strip is not available or fails
 */
export function strippedSize(binary) {
  const dir = mkdtempSync(path.join(tmpdir(), 'vellumora-bench-strip-'));
  try {
    const copy = path.join(dir, 'copy');
    copyFileSync(binary, copy);
    execFileSync('strip', ['--strip-all', copy], { stdio: 'ignore' });
    return statSync(copy).size;
  } catch {
    return null;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Total size of the regular files Debian installed for `packages` (symlinks and folders left out,
 * each path counted once).
 * @param {string[]} packages
 * @returns {{ bytes: number, files: number, missing: string[] }}
 */
export function installedSize(packages) {
  const paths = new Set();
  const missing = [];
  for (const name of packages) {
    try {
      const list = execFileSync('dpkg', ['-L', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      for (const line of list.split('\n')) if (line.startsWith('/')) paths.add(line);
    } catch {
      missing.push(name);
    }
  }
  let bytes = 0;
  let files = 0;
  for (const file of paths) {
    try {
      const info = lstatSync(file);
      if (!info.isFile()) continue;
      bytes += info.size;
      files += 1;
    } catch {
      // listed but removed since (a conffile deleted by hand)
    }
  }
  return { bytes, files, missing };
}

/**
 * Installed version of a Debian package.
 * @param {string} name
 * @returns {string}
 */
export function packageVersion(name) {
  try {
    return execFileSync('dpkg-query', ['-W', '-f', '${Version}', name], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }).trim();
  } catch {
    return 'unknown';
  }
}
