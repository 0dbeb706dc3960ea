// The local service for the HTTP-level benchmarks: started on a free port with the demo library,
// and the demo account signed in over the API as the desktop client does.

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { serviceBinary } from './workplace.mjs';

const kDemoEmail = 'demo@vellumora.local';

/**
 * Starts the service with the demo library in `dataDir`, `extraArgs` after the usual ones.
 * @param {string} dataDir
 * @param {string[]} [extraArgs]
 * @returns {Promise<{ child: import('node:child_process').ChildProcess, origin: string, password: string | undefined }>}
 */
export async function startDemoService(dataDir, extraArgs = []) {
  const child = spawn(serviceBinary, ['--port', '0', '--data-dir', dataDir, '--seed-demo', ...extraArgs], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let text = '';
  const origin = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /listening on (http:\/\/\S+)/.exec(text);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`the service exited with ${code}`)));
  });
  const password =
    /password: (\S+)/.exec(text)?.[1] ??
    /^password=(.+)$/m.exec(readFileSync(path.join(dataDir, 'demo-account.txt'), 'utf8'))?.[1];
  return { child, origin, password };
}

/**
 * Signs the demo account in and gives its access token.
 * @param {string} origin
 * @param {string | undefined} password
 * @returns {Promise<string>}
 */
export async function signInDemo(origin, password) {
  const login = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: kDemoEmail, password, client: 'desktop' }),
  });
  return (await login.json()).access_token;
}
