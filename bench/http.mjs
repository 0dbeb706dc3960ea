// The local service's HTTP layer under load: `wrk` on /api/health and on an authenticated paper list,
// then the same list while 2000 event streams stay open, then while 500 clients trickle their
// headers a byte a second. Prints requests/s, p99 latency and the service's memory per open stream.
// Never fails on time. `--short` runs a smaller version (for `make test`).

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { signInDemo, startDemoService } from './lib/service.mjs';

const short = process.argv.includes('--short');
const streamCount = short ? 200 : 2000;
const slowCount = short ? 50 : 500;
const duration = short ? '2s' : '5s';

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function rssKiB(pid) {
  const match = /^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) : 0;
}

async function paperListPath(origin, password) {
  const token = await signInDemo(origin, password);
  const groups = await (await fetch(`${origin}/api/groups`, { headers: { Authorization: `Bearer ${token}` } })).json();
  const list = Array.isArray(groups) ? groups : groups.groups ?? [];
  return { token, path: `/api/groups/${list[0]?.id ?? 1}/papers` };
}

// Runs wrk (without blocking this process, whose clients keep trickling) and gives { rps, p99Ms }.
async function wrk(url, headers = []) {
  const args = ['-t2', '-c32', `-d${duration}`, '--latency', ...headers.flatMap((h) => ['-H', h]), url];
  const run = spawn('wrk', args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let stdout = '';
  run.stdout.on('data', (chunk) => {
    stdout += chunk;
  });
  await new Promise((resolve) => run.on('exit', resolve));
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1] ?? NaN);
  const p99 = /\s99%\s+([\d.]+)(us|ms|s)/.exec(stdout);
  const scale = { us: 0.001, ms: 1, s: 1000 };
  return { rps, p99Ms: p99 ? Number(p99[1]) * scale[p99[2]] : NaN };
}

function connect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
    socket.on('error', () => resolve(socket));
  });
}

function report(label, { rps, p99Ms }, goal) {
  const verdict = goal === undefined ? '' : p99Ms < goal ? `  (goal < ${goal} ms: met)` : `  (goal < ${goal} ms: MISSED)`;
  console.log(`${label.padEnd(44)} ${rps.toFixed(0).padStart(8)} req/s   p99 ${p99Ms.toFixed(2)} ms${verdict}`);
}

const dataDir = mkdtempSync(path.join(tmpdir(), 'vmr-http-bench-'));
const { child, origin, password } = await startDemoService(dataDir, [
  '--test-endpoints', '--max-connections-per-address', '10000', '--max-connections', '10000',
]);
try {
  const port = Number(new URL(origin).port);
  const { token, path: listPath } = await paperListPath(origin, password);
  const auth = [`Authorization: Bearer ${token}`];
  console.log('== HTTP layer (wrk -t2 -c32)');
  report('/api/health', await wrk(`${origin}/api/health`));
  report(`paper list ${listPath}`, await wrk(`${origin}${listPath}`, auth));

  const before = rssKiB(child.pid);
  const streams = [];
  for (let i = 0; i < streamCount; i += 1) {
    const socket = await connect(port);
    socket.write('GET /api/_test/events HTTP/1.1\r\nHost: bench\r\n\r\n');
    socket.on('data', () => {});
    streams.push(socket);
  }
  await sleep(500);
  const perStream = ((rssKiB(child.pid) - before) * 1024) / streamCount;
  console.log(`${streamCount} open event streams: ${(perStream / 1024).toFixed(1)} KiB of service memory each`);
  report(`paper list with ${streamCount} open streams`, await wrk(`${origin}${listPath}`, auth), 50);
  for (const socket of streams) socket.destroy();

  const slow = [];
  for (let i = 0; i < slowCount; i += 1) {
    const socket = await connect(port);
    socket.write('GET /api/health HTTP/1.1\r\nX-Slow: ');
    slow.push(socket);
  }
  const trickle = setInterval(() => {
    for (const socket of slow) if (!socket.destroyed) socket.write('a');
  }, 1000);
  report(`paper list with ${slowCount} trickling clients`, await wrk(`${origin}${listPath}`, auth), 50);
  clearInterval(trickle);
  for (const socket of slow) socket.destroy();
} finally {
  child.kill('SIGTERM');
  await new Promise((resolve) => child.on('exit', resolve));
  rmSync(dataDir, { recursive: true, force: true });
}
