// The engine keeps its processor between refreshes and tells it only what changed, and renders numeric
// entries once per item. After every step of each edit sequence, what it renders must equal what
// citeproc itself renders from the whole list with a fresh processor.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import citeproc from 'citeproc';
import { describe, expect, it, vi } from 'vitest';
import { CitationEngine, type CiteRequest, type CslModule, loadEngine, loadSpareEngine } from '../src/engine';
import type { CitationItem } from '../src/store';
import { cslDataFiles } from '../tools/cslData.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const data = new Map(cslDataFiles(repoRoot).map((file: { fileName: string; source: string }) => [file.fileName, file.source]));
const locales = { 'en-US': data.get('csl/locales/en-US.xml')!, 'zh-CN': data.get('csl/locales/zh-CN.xml')! };
const processor = citeproc as CslModule;

const paper = (id: string, family: string, year: number, title: string): CitationItem => ({
  id,
  type: 'article-journal',
  title,
  author: [{ family, given: 'Ann' }],
  issued: { 'date-parts': [[year]] },
  'container-title': 'Journal',
});
// Papers 5 and 6 share author and year, so author-date styles tell them apart (2019a, 2019b).
const library: CitationItem[] = [
  paper('1', 'Zhou', 2015, 'Deep learning'),
  { id: '2', type: 'article-journal', title: '深度学习综述', author: [{ literal: '张三' }, { literal: '李四' }], issued: { 'date-parts': [[2020]] }, language: 'zh-CN' },
  paper('3', 'Abel', 2021, 'Graphs'),
  paper('4', 'Moore', 2010, 'Sparse codes'),
  paper('5', 'Smith', 2019, 'First of two'),
  paper('6', 'Smith', 2019, 'Second of two'),
];

type Rendered = ReturnType<CitationEngine['render']>;
type Processor = {
  setOutputFormat(format: string): void;
  updateItems(ids: string[]): void;
  rebuildProcessorState(citations: unknown[], mode: string, uncited: string[]): [string, number, string][];
  makeBibliography(): [{ entry_ids: string[][] }, string[]] | false;
};

/** A fresh processor's rendering of the whole list, without the pane's engine. */
function citeprocRender(styleXml: string, items: CitationItem[], list: CiteRequest[]): Rendered {
  const byId = new Map(items.map((item) => [item.id, item]));
  const sys = {
    retrieveLocale: (lang: string) => locales[lang as keyof typeof locales] ?? locales['en-US'],
    retrieveItem: (id: string) => byId.get(id) ?? { id, type: 'article-journal' },
  };
  const engine = new (citeproc as unknown as { Engine: new (...args: unknown[]) => Processor }).Engine(sys, styleXml, 'en-US', false);
  engine.setOutputFormat('text');
  engine.updateItems([...byId.keys()]);
  const state = list.map((c) => ({ citationID: c.citationID, citationItems: c.items.map((item) => ({ ...item })), properties: { noteIndex: 0 } }));
  const markers = Object.fromEntries(engine.rebuildProcessorState(state, 'text', []).map(([id, , text]) => [id, text]));
  const made = engine.makeBibliography();
  if (made === false) return { citations: markers, bibliography: null };
  return {
    citations: markers,
    bibliography: { entries: made[1].map((entry) => entry.replace(/\s+/g, ' ').trim()), itemIds: made[0].entry_ids.map((group) => String(group[0])) },
  };
}

/** "a:1 b:2,3" is citation a of paper 1, then citation b of papers 2 and 3. */
const cites = (text: string): CiteRequest[] =>
  text === ''
    ? []
    : text.split(' ').map((part) => {
        const [id, items] = part.split(':');
        return { citationID: id!, items: items!.split(',').map((item) => ({ id: item })) };
      });

type Step = { list: string; items?: CitationItem[] };
const sequences: [string, Step[]][] = [
  ['insertions before, between and after', [{ list: 'a:1 b:2' }, { list: 'x:3 a:1 b:2' }, { list: 'x:3 a:1 y:4 b:2' }, { list: 'x:3 a:1 y:4 b:2 z:1' }]],
  ['deleting the first, a middle and the last', [{ list: 'a:1 b:2 c:3 d:4' }, { list: 'b:2 c:3 d:4' }, { list: 'b:2 d:4' }, { list: 'b:2' }]],
  ['deleting two neighbours at once', [{ list: 'a:1 b:2 c:3 d:4' }, { list: 'a:1 d:4' }]],
  ['editing the papers of one citation', [{ list: 'a:1 b:2' }, { list: 'a:1,3 b:2' }, { list: 'a:3 b:2' }]],
  ['moving a citation', [{ list: 'a:1 b:2 c:3' }, { list: 'c:3 a:1 b:2' }, { list: 'a:1 b:2 c:3' }]],
  ['a paper cited again, then its first citation deleted', [{ list: 'a:1' }, { list: 'a:1 b:1' }, { list: 'c:2 a:1 b:1' }, { list: 'c:2 b:1' }]],
  ['a same-year namesake arriving and leaving', [{ list: 'a:5' }, { list: 'a:5 b:6' }, { list: 'a:5' }]],
  ['every citation deleted and a new one inserted', [{ list: 'a:1 b:2' }, { list: '' }, { list: 'c:3' }]],
  [
    'a record that changed after it was rendered',
    [{ list: 'a:1 b:4' }, { list: 'a:1 b:4', items: library.map((item) => (item.id === '4' ? { ...item, title: 'Dense codes' } : item)) }],
  ],
  [
    'a record arriving for a paper rendered from a stub',
    [{ list: 'a:1 b:9', items: library }, { list: 'a:1 b:9', items: [...library, paper('9', 'Late', 2001, 'Arrived')] }],
  ],
];
const styles = ['china-national-standard-gb-t-7714-2015-numeric', 'china-national-standard-gb-t-7714-2015-author-date', 'ieee', 'vancouver'];

describe('the kept processor state', () => {
  it.each(styles)('renders every edit as citeproc renders the whole list, in %s', { timeout: 60_000 }, (styleId) => {
    const styleXml = data.get(`csl/styles/${styleId}.csl`)!;
    for (const [name, steps] of sequences) {
      const kept = new CitationEngine(processor, styleXml, locales, []);
      for (const [index, step] of steps.entries()) {
        const items = step.items ?? library;
        kept.useItems(items);
        const list = cites(step.list);
        expect(kept.render(list), `${name}, step ${index + 1}`).toEqual(citeprocRender(styleXml, items, list));
      }
    }
  });
});

describe('the engines kept between refreshes', () => {
  it('keeps the document\'s engine while a picked style is prepared, and takes the prepared one when applied', async () => {
    vi.stubGlobal('fetch', async (url: string) => {
      const file = /\/api\/cite\/(styles|locales)\/(.+)$/.exec(new URL(url).pathname);
      const source = file ? data.get(`csl/${file[1]}/${decodeURIComponent(file[2]!)}`) : undefined;
      return source === undefined ? new Response('', { status: 404 }) : new Response(source);
    });
    const items = Object.fromEntries(library.map((item) => [item.id, item]));
    const own = await loadEngine('ieee', items);
    const picked = await loadSpareEngine('apa', items);
    expect(picked).not.toBe(own);
    expect(await loadEngine('ieee', items)).toBe(own);
    expect(await loadSpareEngine('ieee', items)).toBe(own);
    expect(await loadEngine('apa', items)).toBe(picked);
    expect(await loadSpareEngine('ieee', items)).not.toBe(own);
    await expect(loadSpareEngine('no-such-style', items)).rejects.toThrow('无法加载样式 no-such-style (404)');
    expect(await loadEngine('apa', items)).toBe(picked);
  });
});
