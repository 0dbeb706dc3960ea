// A document with 30, 300 and 1 000 citations in GB/T 7714 numeric: one insertion near the start
// (renumbers everything), one style change and one deletion, each with its wall time and the number
// of round trips to Word. The style change is measured twice: applied straight away, and applied after
// the pane has prepared the style picked in its list (what it does while the user looks at the list). The round trips must not grow with the number of citations. Beside the wall
// time it prints the processor time the operation used, which is what the wall time would be on an idle
// machine (other builds on a shared machine stretch the wall time, not the processor time).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { it, vi } from 'vitest';
import { applyStyle, deleteCitation, insertCitation, refresh, warmEngine } from '../../word-addin/src/citations';
import { readStore, storeSettingKey } from '../../word-addin/src/store';
import { cslDataFiles } from '../../word-addin/tools/cslData.mjs';
import { installWord, WordDocument } from '../../word-addin/tests/wordRuntime';
import { recordFigure } from '../lib/figures.mjs';

const gbtNumeric = 'china-national-standard-gb-t-7714-2015-numeric';
const aimMs = 300;
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const data = new Map(cslDataFiles(repoRoot).map((file: { fileName: string; source: string }) => [file.fileName, file.source]));
const record = (id: string) => ({
  id,
  type: 'article-journal',
  title: `Paper ${id}`,
  author: [{ family: `Author${id}`, given: 'A' }],
  issued: { 'date-parts': [[2000 + (Number(id) % 25)]] },
  'container-title': 'Journal',
});

function stubService() {
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    const { pathname } = new URL(url);
    if (pathname === '/api/cite/csl') {
      const ids = (JSON.parse(String(init?.body)) as { ids: string[] }).ids;
      const body = ids.map((id) => ({ id, paper_id: Number(id), csl: record(id) }));
      return new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    }
    const file = /^\/api\/cite\/(styles|locales)\/(.+)$/.exec(pathname);
    const source = file ? data.get(`csl/${file[1]}/${decodeURIComponent(file[2]!)}`) : undefined;
    return source === undefined ? new Response('', { status: 404 }) : new Response(source);
  });
}

/** A document of `count` sentences each with a citation of its own paper, already rendered. */
async function documentWith(count: number): Promise<WordDocument> {
  const doc = installWord(new WordDocument(Array.from({ length: count }, (_, i) => `Claim ${i}.`).join(' ')));
  const store = readStore(null);
  const paragraph = doc.blocks[0]!;
  if (paragraph.kind !== 'paragraph') throw new Error('no paragraph');
  paragraph.paragraph.runs = [];
  for (let i = 0; i < count; i += 1) {
    const id = String(i + 1);
    store.items[id] = record(id);
    store.clusters[`c${i}`] = [{ id }];
    paragraph.paragraph.runs.push({ kind: 'text', text: `Claim ${i}.`, font: {} });
    paragraph.paragraph.runs.push({ kind: 'control', control: doc.newControl({ tag: `VMR-CITE:${id}`, title: `c${i}`, text: '…' }) });
  }
  doc.settings[storeSettingKey] = JSON.stringify(store);
  await refresh(store, false);
  return doc;
}

async function measure(doc: WordDocument, work: () => Promise<unknown>) {
  doc.syncs = 0;
  const start = performance.now();
  const cpuStart = process.cpuUsage();
  await work();
  const cpu = process.cpuUsage(cpuStart);
  const wall = performance.now() - start;
  const cpuMs = (cpu.user + cpu.system) / 1000;
  const text = `${wall.toFixed(0).padStart(5)} ms ${cpuMs.toFixed(0).padStart(5)} cpu ${String(doc.syncs).padStart(2)} syncs`;
  return { cpuMs, text };
}

/**
 * The 300-citation figures go into the combined table of `make bench` beside the aim: the processor
 * time, which other work on the machine does not stretch.
 */
function recordTime(figure: string, ms: number) {
  recordFigure({ figure: `Word pane, 300 citations: ${figure} (cpu)`, side: 'Word task pane', value: ms, unit: 'ms', reference: aimMs, referenceName: 'aim', aim: `< ${aimMs} ms` });
}

it('prints the cost of renumbering, restyling and deleting', async () => {
  stubService();
  const column = (title: string) => title.padEnd(31);
  console.log(
    `citations | ${column('insert near start')} | ${column('style change')} | ${column('style change, picked first')} | deletion`,
  );
  for (const count of [30, 300, 1000]) {
    const doc = await documentWith(count);
    doc.placeCursorAfter('Claim 0.');
    const insert = await measure(doc, () => insertCitation([count + 1]));
    const style = await measure(doc, () => applyStyle('ieee', ''));
    // Back to the document's first style, picked in the list before it is applied.
    await warmEngine(gbtNumeric);
    const warmed = await measure(doc, () => applyStyle(gbtNumeric, ''));
    const remove = await measure(doc, () => deleteCitation('c5'));
    console.log(`${String(count).padStart(9)} | ${insert.text} | ${style.text} | ${warmed.text} | ${remove.text}`);
    if (count !== 300) continue;
    recordTime('insertion near the start', insert.cpuMs);
    recordTime('style change', style.cpuMs);
    recordTime('style change, picked first', warmed.cpuMs);
    recordTime('deletion', remove.cpuMs);
  }
});
