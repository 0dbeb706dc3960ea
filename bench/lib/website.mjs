// Serves the interface build as the website for the Chromium side: the local service when it has
// been built, otherwise a minimal static server in this process (files from the build, unknown paths
// answered with index.html as the client-side router expects). Always on a free port: the service's
// usual port may belong to a developer's running service or to end-to-end tests.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { within } from './timeout.mjs';

const kStartTimeoutMs = 15000;

/**
 * @typedef {{ url: string, description: string, rootPid: number | null, stop: () => Promise<void> }} Website
 */

/**
 * @param {{ serviceBinary: string, webRoot: string, dataDir?: string }} where `dataDir`: the service's
 *   data directory, which stays when it stops (the caller's); without it a fresh one is made and
 *   removed again
 * @returns {Promise<Website>}
 */
export async function startWebsite({ serviceBinary, webRoot, dataDir }) {
  if (!existsSync(path.join(webRoot, 'index.html'))) throw new Error(`no interface build in ${webRoot}`);
  if (existsSync(serviceBinary)) {
    const website = await startService(serviceBinary, webRoot, dataDir);
    if (website) return website;
    throw new Error(`${serviceBinary} did not start (see its messages above)`);
  }
  const website = await startStaticServer(webRoot);
  if (website) return website;
  throw new Error('cannot listen on 127.0.0.1');
}

/**
 * @param {string} binary
 * @param {string} webRoot
 * @param {string} [givenDataDir] kept when the service stops
 * @returns {Promise<Website | null>} null when it did not come up
 */
async function startService(binary, webRoot, givenDataDir) {
  const dataDir = givenDataDir ?? mkdtempSync(path.join(tmpdir(), 'vellumora-bench-service-'));
  const child = spawn(binary, ['--port', '0', '--data-dir', dataDir, '--web-root', webRoot], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.on('error', () => {});
  const exited = once(child, 'exit');
  let output = '';
  const listening = new Promise((resolve) => {
    const onData = (/** @type {Buffer} */ chunk) => {
      output = (output + chunk.toString('utf8')).slice(-8000); // it keeps logging while it runs
      const match = /listening on (http:\/\/\S+)/.exec(output);
      if (match) resolve(match[1]);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
  });
  const url = await within(Promise.race([listening, exited.then(() => null)]), kStartTimeoutMs, null);

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const ended = await within(exited.then(() => true), 5000, false);
      if (!ended) {
        child.kill('SIGKILL');
        await within(exited, 2000, null);
      }
    }
    if (givenDataDir === undefined) rmSync(dataDir, { recursive: true, force: true });
  };
  if (typeof url !== 'string') {
    process.stderr.write(output);
    await stop();
    return null;
  }
  return {
    url: `${url.replace(/\/$/, '')}/`,
    description: `${path.relative(process.cwd(), binary)} on ${url}`,
    rootPid: child.pid ?? null,
    stop,
  };
}

const kContentTypes = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.svg', 'image/svg+xml'],
  ['.json', 'application/json'],
  ['.webmanifest', 'application/manifest+json'],
  ['.xml', 'application/xml'],
  ['.txt', 'text/plain; charset=utf-8'],
  ['.png', 'image/png'],
  ['.woff2', 'font/woff2'],
]);

/**
 * The file a request path names inside `root`, or index.html for anything that is not a file there.
 * Paths that would leave the root (`..`, encoded or not) are answered with index.html too.
 * @param {string} root absolute
 * @param {string} urlPath the request's path, still percent-encoded
 * @returns {Promise<string>}
 */
export async function resolveStaticPath(root, urlPath) {
  const index = path.join(root, 'index.html');
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath.split('?')[0] ?? '/');
  } catch {
    return index;
  }
  const candidate = path.resolve(root, `.${path.posix.normalize(`/${decoded}`)}`);
  if (candidate !== root && !candidate.startsWith(`${root}${path.sep}`)) return index;
  try {
    return (await stat(candidate)).isFile() ? candidate : index;
  } catch {
    return index;
  }
}

/**
 * @param {string} webRoot
 * @returns {Promise<Website | null>}
 */
export async function startStaticServer(webRoot) {
  const root = path.resolve(webRoot);
  const server = createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405).end();
      return;
    }
    resolveStaticPath(root, request.url ?? '/')
      .then(async (file) => {
        const body = await readFile(file);
        response.writeHead(200, {
          'content-type': kContentTypes.get(path.extname(file)) ?? 'application/octet-stream',
          'content-length': body.length,
        });
        response.end(request.method === 'HEAD' ? undefined : body);
      })
      .catch(() => response.writeHead(500).end());
  });
  const listening = new Promise((resolve) => {
    server.once('listening', () => resolve(true));
    server.once('error', () => resolve(false));
  });
  server.listen(0, '127.0.0.1');
  if (!(await listening)) return null;
  const address = server.address();
  if (typeof address !== 'object' || !address) return null;
  const url = `http://127.0.0.1:${address.port}/`;
  return {
    url,
    description: `a static server in the bench process on ${url} (no built service found)`,
    rootPid: null,
    stop: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

/**
 * Signs in through the website's sign-in page, as a user would.
 * @param {import('playwright-core').Page} page
 * @param {string} site the website's address, ending in "/"
 * @param {string} email
 * @param {string} password
 */
export async function signInInPage(page, site, email, password) {
  await page.goto(new URL('login', site).href);
  await page.getByLabel('邮箱', { exact: true }).fill(email);
  await page.getByLabel('密码', { exact: true }).fill(password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.waitForURL((url) => url.pathname !== '/login', { timeout: 30000 });
}
