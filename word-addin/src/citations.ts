// The document operations of the pane: inserting, refreshing, deleting and repairing citations, and
// changing style and formats. Each reads the citation store from the document, changes the document,
// and saves the store only when the change went through.
import { citeApi, type CslAnswer } from './api';
import { type CiteRequest, loadEngine, loadSpareEngine, preloadEngine } from './engine';
import {
  type BibliographyFormat,
  type CitationItem,
  type CitationStore,
  citationTag,
  cleanFormat,
  isCitationTag,
  readStore,
  storeSettingKey,
  tagPaperIds,
} from './store';
import { templateEntries } from './template';
import * as word from './word';

export const loadStore = (): CitationStore => readStore(word.readSetting(storeSettingKey));
export const saveStore = (store: CitationStore) => word.saveSetting(storeSettingKey, JSON.stringify(store));

const newClusterId = () =>
  typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : '10000000-1000-4000-8000-100000000000'.replace(/[018]/g, (c) =>
        (Number(c) ^ (crypto.getRandomValues(new Uint8Array(1))[0]! & (15 >> (Number(c) / 4)))).toString(16),
      );

/** The citations to number, in document order, from the citation controls' titles; orphans take no part. */
function citationList(store: CitationStore, titles: string[]): CiteRequest[] {
  // A citation copied within the document repeats its cluster: the copies show the first one's marker.
  return [...new Set(titles)]
    .filter((title) => store.clusters[title] !== undefined)
    .map((title) => ({ citationID: title, items: store.clusters[title] ?? [] }));
}

/** Renders the document with the store's style and items. */
export function refresh(store: CitationStore, onlyChanged: boolean): Promise<void> {
  return word.refreshDocument({
    heading: store.bibliographyFormat.heading,
    format: store.bibliographyFormat,
    onlyChanged,
    render: async (titles) => {
      const cited = citationList(store, titles);
      if (cited.length === 0) return { markers: {}, entries: [] };
      const engine = await loadEngine(store.styleId, store.items);
      const rendered = engine.render(cited);
      const bibliography = rendered.bibliography;
      const template = store.bibliographyFormat.customTemplate;
      const entries =
        bibliography === null ? [] : template !== '' ? templateEntries(template, bibliography.itemIds, store.items) : bibliography.entries;
      return { markers: rendered.citations, entries };
    },
  });
}

/**
 * Loads the engine of a style (the document's own when none is named) and renders the document's
 * citations with it once, without writing, so that the first edit of the session, or applying the
 * style picked in the style panel, costs as little as the later edits.
 */
export async function warmEngine(styleId?: string): Promise<void> {
  const store = loadStore();
  const style = styleId ?? store.styleId;
  await preloadEngine(style);
  const titles = (await word.readControls()).filter((control) => isCitationTag(control.tag)).map((control) => control.title);
  const cited = citationList(store, titles);
  if (cited.length > 0) (await loadSpareEngine(style, store.items)).render(cited);
}

function storeRecords(store: CitationStore, records: CslAnswer[]) {
  for (const record of records) store.items[record.id] = { ...(record.csl as CitationItem), id: record.id };
}

/** Inserts one citation of these papers at the cursor; gives the records' count. */
export async function insertCitation(paperIds: number[]): Promise<number> {
  const store = loadStore();
  const clusterId = newClusterId();
  const ids = paperIds.map(String);
  const records = citeApi.batchCsl(ids);
  records.catch(() => undefined);
  await word.insertCitationControl(citationTag(ids), clusterId);
  let answers: CslAnswer[];
  try {
    answers = await records;
    if (answers.length === 0) throw new Error('无法获取所选文献的引用数据');
  } catch (error) {
    await word.removeControls([clusterId]).catch(() => undefined);
    throw error;
  }
  storeRecords(store, answers);
  store.clusters[clusterId] = answers.map((answer) => ({ id: answer.id }));
  try {
    await refresh(store, true);
    await saveStore(store);
  } catch (error) {
    await word.removeControls([clusterId]).catch(() => undefined);
    delete store.clusters[clusterId];
    await refresh(store, true).catch(() => undefined);
    throw error;
  }
  return answers.length;
}

export async function deleteCitation(clusterId: string): Promise<void> {
  const store = loadStore();
  await word.removeControls([clusterId]);
  delete store.clusters[clusterId];
  await refresh(store, true);
  await saveStore(store);
}

export type CitationRow = { clusterId: string; marker: string; titles: string; orphan: boolean; repairable: boolean };

export async function listCitations(): Promise<CitationRow[]> {
  const store = loadStore();
  const controls = await word.readControls();
  return controls
    .filter((control) => isCitationTag(control.tag))
    .map((control) => {
      const cites = store.clusters[control.title];
      const titles = (cites ?? [])
        .map((cite) => {
          const title = store.items[cite.id]?.title;
          return typeof title === 'string' && title !== '' ? title : cite.id;
        })
        .join('；');
      return {
        clusterId: control.title,
        marker: control.text,
        titles,
        orphan: cites === undefined,
        repairable: cites === undefined && tagPaperIds(control.tag).length > 0,
      };
    });
}

/** Rebuilds orphan citations from the paper ids in their tags; gives (repaired, unrecoverable). */
export async function repairCitations(): Promise<{ repaired: number; remaining: number }> {
  const store = loadStore();
  const orphans = (await word.readControls()).filter((control) => isCitationTag(control.tag) && store.clusters[control.title] === undefined);
  const repairable = orphans.filter((control) => tagPaperIds(control.tag).length > 0);
  const paperIds = [...new Set(repairable.flatMap((control) => tagPaperIds(control.tag)))];
  const answers = paperIds.length > 0 ? await citeApi.batchCsl(paperIds) : [];
  storeRecords(store, answers);
  const byPaper = new Map(answers.map((answer) => [String(answer.paper_id), answer.id]));
  let repaired = 0;
  for (const control of repairable) {
    const ids = tagPaperIds(control.tag).flatMap((id) => (byPaper.has(id) ? [byPaper.get(id)!] : []));
    if (ids.length === 0 || control.title === '') continue;
    store.clusters[control.title] = ids.map((id) => ({ id }));
    repaired += 1;
  }
  await refresh(store, false);
  await saveStore(store);
  return { repaired, remaining: orphans.length - repaired };
}

/** Stores the style and template and rewrites everything; false when neither changed. */
export async function applyStyle(styleId: string, customTemplate: string): Promise<boolean> {
  const store = loadStore();
  if (store.styleId === styleId && store.bibliographyFormat.customTemplate === customTemplate) return false;
  store.styleId = styleId;
  store.bibliographyFormat = { ...store.bibliographyFormat, customTemplate };
  await refresh(store, false);
  await saveStore(store);
  return true;
}

export type FormatPart = 'marker' | 'heading' | 'entry';

/** Cleans and stores the format and re-applies the part that changed to the document. */
export async function saveFormat(format: BibliographyFormat, part: FormatPart): Promise<BibliographyFormat> {
  const store = loadStore();
  const cleaned = cleanFormat(format);
  store.bibliographyFormat = cleaned;
  if (part === 'marker') await word.reformatMarkers(cleaned);
  else await word.reformatBibliography(cleaned.heading, cleaned);
  await saveStore(store);
  return cleaned;
}
