// The pane's document operations against the in-memory Word and a stand-in of the service's cite
// endpoints (records below, CSL data as the build ships it).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import citeproc from 'citeproc';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { cslDataFiles } from '../tools/cslData.mjs';
import { deleteCitation, insertCitation, listCitations, repairCitations, applyStyle, saveFormat, loadStore } from '../src/citations';
import { citationTag, cleanFormat, completeFormat, readStore, storeSettingKey, tagPaperIds } from '../src/store';
import { fillTemplate, defaultTemplate } from '../src/template';
import { LatestOnly, SearchCache } from '../src/searchCache';
import { installWord, WordDocument } from './wordRuntime';

// The processor's API as this test calls it directly, without the pane's wrapper.
type Processor = {
  setOutputFormat(format: string): void;
  updateItems(ids: string[]): void;
  rebuildProcessorState(citations: unknown[], mode: string, uncited: string[]): [string, number, string][];
  makeBibliography(): [unknown, string[]];
};
const CSL = citeproc as { Engine: new (sys: unknown, style: string | undefined, lang: string, force: boolean) => Processor };

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const data = new Map(cslDataFiles(repoRoot).map((file: { fileName: string; source: string }) => [file.fileName, file.source]));

const manyAuthors = Array.from({ length: 20 }, (_, i) => ({ family: `Author${i + 1}`, given: 'A' }));
const records: Record<string, Record<string, unknown>> = {
  '1': { type: 'article-journal', title: 'Deep learning', author: [{ family: 'LeCun', given: 'Yann' }], issued: { 'date-parts': [[2015]] }, 'container-title': 'Nature', volume: '521', page: '436-444' },
  '2': { type: 'article-journal', title: '深度学习综述', author: [{ literal: '张三' }, { literal: '李四' }], issued: { 'date-parts': [[2020]] }, 'container-title': '计算机学报', language: 'zh-CN' },
  '3': { type: 'article', title: 'Twenty authors', author: manyAuthors, issued: { 'date-parts': [[2021]] } },
};

function stubService() {
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    const { pathname } = new URL(url);
    const json = (body: unknown) => new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    if (pathname === '/api/cite/csl') {
      const ids = (JSON.parse(String(init?.body)) as { ids: string[] }).ids;
      return json(ids.filter((id) => records[id]).map((id) => ({ id, paper_id: Number(id), csl: { ...records[id], id } })));
    }
    const file = /^\/api\/cite\/(styles|locales)\/(.+)$/.exec(pathname);
    const source = file ? data.get(`csl/${file[1]}/${decodeURIComponent(file[2]!)}`) : undefined;
    return source === undefined ? new Response('{"detail":"missing"}', { status: 404 }) : new Response(source);
  });
}

const bibliographyLines = (doc: WordDocument) => doc.controlTextOf(doc.bibliography()!).split('\n');
declare module './wordRuntime' {
  interface WordDocument {
    controlTextOf(control: import('./wordRuntime').Control): string;
  }
}
WordDocument.prototype.controlTextOf = function (control) {
  return this.controlText(control);
};
const markers = (doc: WordDocument) => doc.controls().filter((c) => c.tag.startsWith('VMR-CITE')).map((c) => c.text);

describe('citations in a document', () => {
  let doc: WordDocument;
  beforeEach(() => {
    stubService();
    doc = installWord(new WordDocument('First claim. Second claim. Third claim.'));
  });

  it('inserts, merges, renumbers on an earlier insertion, deletes and keeps the bibliography', async () => {
    doc.placeCursorAfter('Second claim.');
    await insertCitation([1]);
    expect(markers(doc)).toEqual(['[1]']);
    expect(doc.blocks.some((b) => b.kind === 'paragraph' && b.paragraph.pageBreak)).toBe(true);
    expect(bibliographyLines(doc)[0]).toBe('参考文献');
    expect(bibliographyLines(doc)[1]).toMatch(/^\[1\] LECUN Y\. Deep learning\[J\]/);

    doc.placeCursorAfter('Third claim.');
    await insertCitation([2, 3]);
    expect(doc.controls()[1]!.tag).toBe('VMR-CITE:2,3');
    expect(markers(doc)).toEqual(['[1]', '[2,3]']);

    doc.placeCursorAfter('First claim.');
    await insertCitation([3]);
    expect(markers(doc)).toEqual(['[1]', '[2]', '[1,3]']);
    expect(bibliographyLines(doc).slice(1).map((line) => line.slice(0, 4))).toEqual(['[1] ', '[2] ', '[3] ']);
    expect(bibliographyLines(doc)[1]).toContain('Twenty authors');
    expect(bibliographyLines(doc)[3]).toContain('张三, 李四');

    const saved = readStore(doc.savedSettings[storeSettingKey]);
    expect(Object.keys(saved.clusters)).toHaveLength(3);
    for (const row of await listCitations()) await deleteCitation(row.clusterId);
    expect(markers(doc)).toEqual([]);
    expect(bibliographyLines(doc)).toEqual(['参考文献', '（参考文献将在此自动生成）']);
    expect(Object.keys(readStore(doc.savedSettings[storeSettingKey]).items)).toHaveLength(3);
  });

  it.each([
    ['VMR-CITE:1', '光标在已有引用内，请把光标移到引用标记之后再插入'],
    ['VMR-BIBLIOGRAPHY', '光标在参考文献列表内，请把光标移到正文后再插入'],
  ])('refuses to insert inside %s', async (tag, message) => {
    doc.placeCursorAfter('First claim.');
    await insertCitation([1]);
    doc.placeCursorInside(doc.controls().find((c) => c.tag === tag)!);
    await expect(insertCitation([2])).rejects.toThrow(message);
    expect(markers(doc)).toEqual(['[1]']);
  });

  it('repairs a pasted citation from the ids in its tag and counts the unrecoverable', async () => {
    doc.pasteControl('VMR-CITE:2,abc,99999999999999999999', 'from-elsewhere', '[7]');
    doc.pasteControl('VMR-CITE', 'old-version', '[9]');
    const rows = await listCitations();
    expect(rows.map((row) => [row.orphan, row.repairable])).toEqual([
      [true, false],
      [true, true],
    ]);
    expect(await repairCitations()).toEqual({ repaired: 1, remaining: 1 });
    expect(markers(doc)).toEqual(['[9]', '[1]']);
  });

  it('numbers a citation copied within the document as its original', async () => {
    doc.placeCursorAfter('First claim.');
    await insertCitation([1]);
    const original = doc.controls()[0]!;
    doc.pasteControl(original.tag, original.title, original.text);
    doc.placeCursorAfter('Third claim.');
    await insertCitation([2]);
    expect(markers(doc)).toEqual(['[1]', '[2]', '[1]']);
  });

  it('re-applies saved formats: heading text and format, entry indents, superscript markers', async () => {
    doc.placeCursorAfter('First claim.');
    await insertCitation([1, 2]);
    const format = { ...loadStore().bibliographyFormat, headingLanguage: 'en' as const, fontSize: 12, indentType: 'hanging' as const, indentSize: 2 };
    await saveFormat(format, 'heading');
    await saveFormat({ ...format, citationSuperscript: true }, 'marker');
    const [heading, entry] = doc.bibliography()!.paragraphs!;
    expect([doc.paragraphText(heading!), heading!.font.name, heading!.format.alignment]).toEqual(['References', 'Times New Roman', 'Centered']);
    expect([entry!.format.leftIndent, entry!.format.firstLineIndent, entry!.format.lineSpacing]).toEqual([24, -24, 18]);
    expect(doc.controls()[0]!.font.superscript).toBe(true);
    expect(readStore(doc.savedSettings[storeSettingKey]).bibliographyFormat.heading).toBe('References');
  });

  it('fails when Word does not keep the superscript, and when the settings cannot be saved', async () => {
    doc.placeCursorAfter('First claim.');
    await insertCitation([1]);
    const control = doc.controls()[0]!;
    Object.defineProperty(control.font, 'superscript', { get: () => false, set: () => undefined });
    await expect(saveFormat({ ...loadStore().bibliographyFormat, citationSuperscript: true }, 'marker')).rejects.toThrow(
      'Word 未能应用正文引用上标格式，请重新打开文档后重试',
    );
    doc.failSave = '磁盘已满';
    doc.placeCursorAfter('Second claim.');
    await expect(insertCitation([2])).rejects.toThrow('磁盘已满');
    expect(markers(doc)).toEqual(['[1]']);
  });

  it('fails an insertion whose records are missing and leaves no cluster', async () => {
    doc.placeCursorAfter('First claim.');
    await expect(insertCitation([99])).rejects.toThrow('无法获取所选文献的引用数据');
    expect(markers(doc)).toEqual([]);
    expect(doc.text()).toContain('First claim.…');
  });

  it('uses as many round trips for 30 citations as for 3', { timeout: 60_000 }, async () => {
    const syncsFor = async (count: number) => {
      doc = installWord(new WordDocument(Array.from({ length: count + 1 }, (_, i) => `Claim ${i}.`).join('\n')));
      for (let i = count; i >= 1; i -= 1) {
        doc.placeCursorAfter(`Claim ${i}.`);
        await insertCitation([(i % 3) + 1]);
      }
      doc.placeCursorAfter('Claim 0.');
      doc.syncs = 0;
      await insertCitation([1]);
      return doc.syncs;
    };
    expect(await syncsFor(30)).toBe(await syncsFor(3));
  });

  it('writes what citeproc itself renders, for every bundled style', { timeout: 60_000 }, async () => {
    doc.placeCursorAfter('First claim.');
    await insertCitation([1, 2, 3]);
    const styles = JSON.parse(data.get('csl/styles.json')!) as { id: string }[];
    for (const { id } of styles) {
      await applyStyle(id, '');
      const engine = new CSL.Engine(
        {
          retrieveLocale: (lang: string) => data.get(`csl/locales/${lang}.xml`) ?? data.get('csl/locales/en-US.xml'),
          retrieveItem: (itemId: string) => ({ ...records[itemId], id: itemId }),
        },
        data.get(`csl/styles/${id}.csl`),
        'en-US',
        false,
      );
      engine.setOutputFormat('text');
      engine.updateItems(['1', '2', '3']);
      const [rendered] = engine.rebuildProcessorState(
        [{ citationID: 'c', citationItems: [{ id: '1' }, { id: '2' }, { id: '3' }], properties: { noteIndex: 0 } }],
        'text',
        [],
      );
      const marker = rendered?.[2];
      const [, entries] = engine.makeBibliography();
      expect(markers(doc), id).toEqual([marker]);
      expect(bibliographyLines(doc).slice(1), id).toEqual(entries.map((e: string) => e.replace(/\s+/g, ' ').trim()));
    }
  });
});

describe('stored data', () => {
  it.each([
    ['not JSON', '{oops', 'china-national-standard-gb-t-7714-2015-numeric', 0],
    ['wrong types', JSON.stringify({ styleId: 7, items: [], clusters: { a: 'x', b: [{ id: 1 }] } }), 'china-national-standard-gb-t-7714-2015-numeric', 1],
    ['a style', JSON.stringify({ styleId: 'apa', clusters: {} }), 'apa', 0],
  ])('reads a stored value that is %s', (_, stored, styleId, clusters) => {
    const store = readStore(stored);
    expect(store.styleId).toBe(styleId);
    expect(Object.keys(store.clusters)).toHaveLength(clusters);
  });

  it('takes over the older format fields', () => {
    const format = completeFormat({ fontFamily: '楷体', hangingIndent: false, heading: 'REFERENCES', westernFontFamily: 'Arial' });
    expect([format.chineseFontFamily, format.indentType, format.headingLanguage, format.headingWesternFontFamily, format.headingFontSize]).toEqual([
      '楷体',
      'none',
      'en',
      'Arial',
      12.5,
    ]);
  });

  it('cleans and clamps a format before saving', () => {
    const cleaned = cleanFormat({ ...completeFormat({}), headingLanguage: 'en', fontSize: 99, lineSpacing: Number.NaN, citationFontSize: 2, fontColor: 'red', chineseFontFamily: ' ', citationUnderline: true });
    expect([cleaned.heading, cleaned.fontSize, cleaned.lineSpacing, cleaned.citationFontSize, cleaned.fontColor, cleaned.chineseFontFamily, cleaned.citationUnderline]).toEqual([
      'References',
      24,
      1.5,
      5,
      '#000000',
      '宋体',
      false,
    ]);
  });

  it.each([
    [[1, 2], 'VMR-CITE:1,2'],
    [[], 'VMR-CITE'],
    [Array.from({ length: 30 }, (_, i) => 100000 + i), 'VMR-CITE:100000,100001,100002,100003,100004,100005,100006,100007'],
  ])('builds the tag of %j within 64 characters', (ids, tag) => {
    expect(citationTag(ids)).toBe(tag);
    expect(citationTag(ids).length).toBeLessThanOrEqual(64);
  });

  it('reads only all-digit ids that fit from a tag', () => {
    expect(tagPaperIds('VMR-CITE:1,2,abc,99999999999999999999')).toEqual(['1', '2']);
  });
});

describe('template entries', () => {
  it.each([
    [{ ...records['1'], id: '1', issue: '7553' }, 3, '[3] Yann LeCun. Deep learning[J]. Nature, 2015, 521(7553): 436-444.'],
    [{ ...records['1'], id: '1' }, 1, '[1] Yann LeCun. Deep learning[J]. Nature, 2015, 521: 436-444.'],
    [{ ...records['2'], id: '2' }, 2, '[2] 张三，李四. 深度学习综述[J]. 计算机学报, 2020.'],
    [{ id: 'x', title: 'Only a title', type: 'thesis', issued: { literal: '2001' } }, 1, '[1]. Only a title[D]. 2001.'],
    [{ id: 'w', type: 'webpage', title: { bad: 1 }, URL: 'https://e.org' }, 1, '[1]. [EB/OL]..'],
  ])('fills the default template for %j', (item, position, entry) => {
    expect(fillTemplate(defaultTemplate, item, position)).toBe(entry);
  });

  it('fills DOI and URL fields', () => {
    expect(fillTemplate('{标题}. DOI: {DOI}. {URL}', { id: 'a', title: 'T', DOI: '10.1/x', URL: 'https://e.org' }, 1)).toBe('T. DOI: 10.1/x. https://e.org');
  });
});

describe('search cache', () => {
  it('keeps 60 pages, evicting the oldest', () => {
    const cache = new SearchCache();
    for (let i = 0; i < 61; i += 1) cache.set(String(i), { items: [], total: i });
    expect([cache.size, cache.get('0'), cache.get('60')?.total]).toEqual([60, undefined, 60]);
  });
  it('lets only the latest request count', () => {
    const latest = new LatestOnly();
    const first = latest.begin();
    const second = latest.begin();
    expect([first(), second()]).toEqual([false, true]);
  });
});
