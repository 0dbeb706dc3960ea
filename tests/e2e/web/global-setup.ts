// Starts the real local service for the website tests and stops it afterwards:
//   build/vellumora-service --port 0 --data-dir <fresh temp dir> --web-root build/interface --test-endpoints
//     --dev-outbox --require-registration-code
// (the account tests read e-mail codes from the development outbox, and registration needs one)
// The service prints "vellumora-service listening on http://HOST:PORT" once it serves; that address
// becomes VMR_WEB_BASE_URL for the workers. VMR_SERVICE_BIN overrides the binary's path.

import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

const repoRoot = path.resolve(import.meta.dirname, '../../..');
const webRoot = path.join(repoRoot, 'build/interface');
const startTimeoutMs = 20_000;
const stopTimeoutMs = 5_000;
const listeningLine = /^vellumora-service listening on (http:\/\/\S+)$/;

function serviceBinary(): string {
  const candidates = process.env.VMR_SERVICE_BIN
    ? [process.env.VMR_SERVICE_BIN]
    : [path.join(repoRoot, 'build/vellumora-service')];
  const found = candidates.find((candidate) => existsSync(candidate));
  if (!found) {
    throw new Error(
      `the local service is not built (looked for ${candidates.join(', ')}); build it with ` +
        '`cmake -S . -B build -DVMR_BUILD_DESKTOP=OFF && cmake --build build -j2 --target vellumora-service`',
    );
  }
  return found;
}

/**
 * Resolves with the service's address, and the lines it printed before, once it prints its listening
 * line; rejects if it exits first.
 */
function waitUntilListening(child: ChildProcess, stderrTail: () => string): Promise<{ origin: string; before: string[] }> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => fail(`did not report listening within ${startTimeoutMs} ms`), startTimeoutMs);
    function fail(why: string) {
      clearTimeout(timer);
      lines.close();
      reject(new Error(`vellumora-service ${why}\n--- its stderr ---\n${stderrTail()}`));
    }
    const before: string[] = [];
    lines.on('line', (line) => {
      const match = listeningLine.exec(line.trim());
      if (!match) {
        before.push(line);
        return;
      }
      clearTimeout(timer);
      resolve({ origin: match[1]!, before });
    });
    child.once('exit', (code, signal) => fail(`exited before listening (code ${code}, signal ${signal})`));
    child.once('error', (error) => fail(`could not start: ${error.message}`));
  });
}

async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), stopTimeoutMs);
  await exited;
  clearTimeout(timer);
}

export interface RunningService {
  origin: string;
  /** The demo account's password, when the service was started with --seed-demo. */
  demoPassword: string | null;
  stop: () => Promise<void>;
}

/** The demo account's password from the private file the service keeps in its data directory. */
async function readDemoPassword(dataDir: string): Promise<string | null> {
  const text = await readFile(path.join(dataDir, 'demo-account.txt'), 'utf8').catch(() => '');
  return /^password=(.+)$/m.exec(text)?.[1] ?? null;
}

/**
 * Starts the local service on a free port, serving the website build, with `flags` after the usual
 * ones. Resolves once it listens. Its data lives in a fresh directory that `stop` removes, or in
 * `dataDir` when given, which `stop` leaves for the caller (a later start can reuse it).
 */
export async function startLocalService(flags: string[], dataDir?: string): Promise<RunningService> {
  if (!existsSync(path.join(webRoot, 'index.html'))) {
    throw new Error(`no interface build in ${webRoot}; run \`npm run build\` first`);
  }
  const binary = serviceBinary();
  const ownDir = dataDir === undefined;
  const dir = dataDir ?? (await mkdtemp(path.join(tmpdir(), 'vmr-web-e2e-')));
  const serviceArgs = ['--port', '0', '--data-dir', dir, '--web-root', webRoot, '--test-endpoints', ...flags];
  const child = spawn(binary, serviceArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
  // Keep the last part of the request log for failure reports; draining it also keeps the pipe open.
  let stderr = '';
  child.stderr!.setEncoding('utf8').on('data', (text: string) => {
    stderr = (stderr + text).slice(-16_384);
  });
  const removeData = async () => {
    if (ownDir) await rm(dir, { recursive: true, force: true });
  };
  let started: { origin: string; before: string[] };
  try {
    started = await waitUntilListening(child, () => stderr);
  } catch (error) {
    await stop(child);
    await removeData();
    throw error;
  }
  child.stdout!.resume();
  const demoPassword = await readDemoPassword(dir);
  return {
    origin: started.origin,
    demoPassword,
    stop: async () => {
      await stop(child);
      await removeData();
    },
  };
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  const service = await startLocalService(['--dev-outbox', '--require-registration-code']);
  process.env.VMR_WEB_BASE_URL = service.origin;
  return service.stop;
}
