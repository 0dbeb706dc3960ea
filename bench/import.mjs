// The import path of the local service with a batch of 100 papers: upload throughput over loopback,
// one file per request two at a time as the upload workbench sends them, beside `curl` uploading the
// same files to the same endpoint; then the rename batch's time per paper without Crossref. Prints
// figures and the ratio; never fails on time. `--papers N` changes the batch size.

import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { makePdf } from '../tests/e2e/support/pdf.mjs';
import { signInDemo, startDemoService } from './lib/service.mjs';

const run = promisify(execFile);
const count = Number(process.argv[process.argv.indexOf('--papers') + 1]) || 100;

async function createGroup(origin, token, name) {
  const answer = await fetch(`${origin}/api/groups`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, parent_id: null }),
  });
  return (await answer.json()).id;
}

// Two workers, each taking the next file, as the workbench does.
async function twoAtATime(files, send) {
  let next = 0;
  const ids = [];
  const worker = async () => {
    while (next < files.length) ids.push(await send(files[next++]));
  };
  await Promise.all([worker(), worker()]);
  return ids;
}

const dir = mkdtempSync(path.join(tmpdir(), 'vmr-import-bench-'));
const service = await startDemoService(path.join(dir, 'data'), ['--pdf-workers', '2']);
try {
  const token = await signInDemo(service.origin, service.password);
  const files = Array.from({ length: count }, (_, i) => {
    const file = path.join(dir, `paper-${i}.pdf`);
    // About 1 MB each: a title page and padding pages.
    writeFileSync(file, makePdf({ title: `Benchmark Paper ${i} on Loopback Uploads`, pages: 400 }));
    return file;
  });
  const megabytes = files.reduce((sum, file) => sum + statSync(file).size, 0) / (1024 * 1024);

  const curlGroup = await createGroup(service.origin, token, 'curl');
  let started = performance.now();
  await twoAtATime(files, (file) =>
    run('curl', ['-sf', '-o', '/dev/null', '-H', `Authorization: Bearer ${token}`, '-F', `files=@${file};type=application/pdf`,
      `${service.origin}/api/groups/${curlGroup}/papers`]));
  const curlSeconds = (performance.now() - started) / 1000;

  const group = await createGroup(service.origin, token, 'client');
  started = performance.now();
  const ids = await twoAtATime(files, async (file) => {
    const form = new FormData();
    form.append('files', new Blob([readFileSync(file)], { type: 'application/pdf' }), path.basename(file));
    const answer = await fetch(`${service.origin}/api/groups/${group}/papers`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
      body: form,
    });
    return (await answer.json())[0].id;
  });
  const clientSeconds = (performance.now() - started) / 1000;

  started = performance.now();
  const batch = await (await fetch(`${service.origin}/api/groups/${group}/rename`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ use_crossref: false, filename_pattern: '{author}-{title}-{year}', lang: 'en', paper_ids: ids }),
  })).json();
  let status = batch.status;
  while (status === 'pending' || status === 'running') {
    await new Promise((resolve) => setTimeout(resolve, 20));
    status = (await (await fetch(`${service.origin}/api/batch/${batch.id}`, { headers: { Authorization: `Bearer ${token}` } })).json()).status;
  }
  const renameMs = performance.now() - started;

  console.log(`${count} papers, ${megabytes.toFixed(1)} MB`);
  console.log(`upload, curl:        ${(megabytes / curlSeconds).toFixed(1)} MB/s`);
  console.log(`upload, fetch:       ${(megabytes / clientSeconds).toFixed(1)} MB/s (${(clientSeconds / curlSeconds).toFixed(2)}x curl's time; aim <= 1.2x)`);
  console.log(`rename batch:        ${(renameMs / count).toFixed(1)} ms per paper (${status}; aim < 100 ms)`);
} finally {
  service.child.kill('SIGTERM');
  rmSync(dir, { recursive: true, force: true });
}
