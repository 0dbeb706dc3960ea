// CitationEngine: markers and bibliography entries from the CSL processor (citeproc-js), which is a
// separate chunk loaded on first use. Styles and locales come from the service and are cached. The
// engine of the document's style stays alive between refreshes: an edit of one citation costs one
// processCitationCluster call on the processor's kept state instead of rebuilding every citation.
import { loadLocaleXml, loadStyleXml } from './api';
import { type CitedList, planEdit } from './citationEdit';
import { markedFormat, NumberedEntries, numbersEntriesApart, registerMarkedFormat, unmark } from './numberedEntries';
import type { CitationItem } from './store';

export type CiteRequest = { citationID: string; items: { id: string }[]; noteIndex?: number };
export type Rendered = {
  citations: Record<string, string>;
  bibliography: { entries: string[]; itemIds: string[] } | null;
};

// The processor's own API, as far as the pane uses it.
type ProcessorCitation = { citationID: string; citationItems: { id: string }[]; properties: { noteIndex: number } };
type Processor = {
  setOutputFormat(format: string): void;
  updateItems(ids: string[]): void;
  rebuildProcessorState(citations: ProcessorCitation[], mode: string, uncited: unknown[]): [string, number, string][];
  /** Gives the citations whose text changed: [index in the new list, text, citation id]. */
  processCitationCluster(
    citation: ProcessorCitation,
    before: [string, number][],
    after: [string, number][],
  ): [{ bibchange: boolean }, [number, string, string][]];
  makeBibliography(section?: { include: { field: string; value: string }[] }): [{ entry_ids: string[][] }, string[]] | false;
  registry: { getSortedIds(): string[] };
};
export type CslModule = {
  Engine: new (sys: unknown, style: string, lang: string, forceLang: boolean) => Processor;
  Output: { Formats: Record<string, Record<string, (state: unknown, text: string) => string>> };
};

let processorModule: Promise<CslModule> | null = null;
export function loadProcessor(): Promise<CslModule> {
  processorModule ??= import('citeproc').then((module) => (module.default ?? module) as CslModule);
  processorModule.catch(() => {
    processorModule = null;
  });
  return processorModule;
}

let localePair: Promise<Record<string, string>> | null = null;
export function loadLocales(): Promise<Record<string, string>> {
  localePair ??= Promise.all([loadLocaleXml('en-US'), loadLocaleXml('zh-CN')]).then(([en, zh]) => ({ 'en-US': en, 'zh-CN': zh }));
  localePair.catch(() => {
    localePair = null;
  });
  return localePair;
}

const styles = new Map<string, Promise<string>>();
export function loadStyle(styleId: string): Promise<string> {
  let style = styles.get(styleId);
  if (style === undefined) {
    style = loadStyleXml(styleId);
    styles.set(styleId, style);
    style.catch(() => styles.delete(styleId));
  }
  return style;
}

/** The style's citation format: the first citation-format attribute, numeric when there is none. */
export function citationFormat(styleXml: string): string {
  return /citation-format="([^"]*)"/.exec(styleXml)?.[1] ?? 'numeric';
}

export class CitationEngine {
  readonly format: string;
  private processor: Processor;
  private items = new Map<string, CitationItem>();
  /** Each item's record as the processor took it, to see when a record changed. */
  private itemKeys = new Map<string, string>();
  /** Ids the processor was given a stub for because the store had no record. */
  private readonly stubbed = new Set<string>();
  /** Numeric styles' entries kept per item, or null when the style numbers its entries otherwise. */
  private numbered: NumberedEntries | null = null;
  private readonly mode: string;
  /** What the processor holds: the citation list and its rendering; null before the first render. */
  private state: { list: CitedList; markers: Map<string, string>; bibliography: Rendered['bibliography'] } | null = null;

  constructor(
    private readonly module: CslModule,
    private readonly styleXml: string,
    private readonly locales: Record<string, string>,
    items: CitationItem[],
    private readonly output = 'text',
  ) {
    this.format = citationFormat(styleXml);
    this.mode = output === 'text' && numbersEntriesApart(styleXml, this.format) ? markedFormat : output;
    if (this.mode === markedFormat) registerMarkedFormat(module.Output.Formats);
    this.takeItems(items);
    this.processor = this.newProcessor();
  }

  private newProcessor(): Processor {
    this.stubbed.clear();
    const locales = this.locales;
    const sys = {
      retrieveLocale: (lang: string) => locales[lang] ?? locales['en-US'] ?? Object.values(locales)[0] ?? '',
      retrieveItem: (id: string) => {
        const item = this.items.get(id);
        if (item !== undefined) return item;
        this.stubbed.add(id);
        return { id, type: 'article-journal' };
      },
    };
    const processor = new this.module.Engine(sys, this.styleXml, 'en-US', false);
    processor.setOutputFormat(this.mode);
    this.numbered = this.mode === markedFormat ? new NumberedEntries() : null;
    return processor;
  }

  private takeItems(items: CitationItem[], keys = new Map(items.map((item) => [item.id, JSON.stringify(item)]))) {
    this.items = new Map(items.map((item) => [item.id, item]));
    this.itemKeys = keys;
  }

  /**
   * Takes the document's items. The processor keeps the records it has seen, so a record that changed
   * or went away, or one that arrives for an id rendered from a stub, starts a fresh processor.
   */
  useItems(items: CitationItem[]) {
    const before = this.itemKeys;
    const keys = new Map(items.map((item) => [item.id, JSON.stringify(item)]));
    const stale =
      [...before.keys()].some((id) => !keys.has(id)) ||
      [...keys].some(([id, key]) => (before.has(id) ? before.get(id) !== key : this.stubbed.has(id)));
    this.takeItems(items, keys);
    if (stale) this.restart();
  }

  private restart() {
    this.processor = this.newProcessor();
    this.state = null;
  }

  /** Markers and bibliography for the citation list in document order. */
  render(citations: CiteRequest[]): Rendered {
    const list: CitedList = citations.map((citation) => ({ id: citation.citationID, key: JSON.stringify(citation.items) }));
    try {
      return this.state === null ? this.rebuild(citations, list) : this.edit(citations, list, this.state);
    } catch (error) {
      // A processor that failed part-way holds an unknown state.
      this.restart();
      throw error;
    }
  }

  private rebuild(citations: CiteRequest[], list: CitedList): Rendered {
    this.processor.updateItems([...this.items.keys()]);
    const markers = new Map<string, string>();
    for (const [id, , text] of this.processor.rebuildProcessorState(citations.map(toProcessor), this.mode, [])) markers.set(id, unmark(text));
    return this.remember(list, markers, this.bibliography());
  }

  /** Brings the kept state to the new list with one processor call, else rebuilds it. */
  private edit(citations: CiteRequest[], list: CitedList, state: NonNullable<CitationEngine['state']>): Rendered {
    const plan = planEdit(state.list, list);
    if (plan === 'same') return this.result(state);
    if (plan === 'rebuild') {
      this.restart();
      return this.rebuild(citations, list);
    }
    const reference = (citation: CiteRequest): [string, number] => [citation.citationID, citation.noteIndex ?? 0];
    const [, changed] = this.processor.processCitationCluster(
      toProcessor(citations[plan]!),
      citations.slice(0, plan).map(reference),
      citations.slice(plan + 1).map(reference),
    );
    const markers = new Map(list.map((entry) => [entry.id, state.markers.get(entry.id) ?? '']));
    for (const [, text, id] of changed) markers.set(id, unmark(text));
    return this.remember(list, markers, this.bibliography());
  }

  private bibliography(): Rendered['bibliography'] {
    const numbered = this.numbered;
    if (numbered !== null) {
      const order = this.processor.registry.getSortedIds();
      const keyOf = (id: string) => this.itemKeys.get(id) ?? '';
      const render = (ids: string[] | null) =>
        this.processor.makeBibliography(ids === null ? undefined : { include: ids.map((value) => ({ field: 'id', value })) });
      const entries = numbered.entriesFor(order, keyOf, render);
      if (entries === false) return null;
      if (entries !== null) return { entries: entries.map(tidyEntry), itemIds: order };
      this.numbered = null;
    }
    const made = this.processor.makeBibliography();
    if (made === false) return null;
    const [meta, texts] = made;
    return {
      entries: texts.map((entry) => tidyEntry(unmark(entry))),
      itemIds: meta.entry_ids.map((group) => String(group[0])),
    };
  }

  private remember(list: CitedList, markers: Map<string, string>, bibliography: Rendered['bibliography']): Rendered {
    const state = { list, markers, bibliography };
    this.state = state;
    return this.result(state);
  }

  private result(state: NonNullable<CitationEngine['state']>): Rendered {
    const bibliography = state.bibliography;
    return {
      citations: Object.fromEntries(state.markers),
      bibliography: bibliography === null ? null : { entries: [...bibliography.entries], itemIds: [...bibliography.itemIds] },
    };
  }
}

const tidyEntry = (entry: string) => entry.replace(/\s+/g, ' ').trim();

const toProcessor = (citation: CiteRequest): ProcessorCitation => ({
  citationID: citation.citationID,
  citationItems: citation.items.map((item) => ({ ...item })),
  properties: { noteIndex: citation.noteIndex ?? 0 },
});

/** Loads the processor, the style and the locales, so that the first refresh does not wait for them. */
export async function preloadEngine(styleId: string): Promise<void> {
  await Promise.all([loadProcessor(), loadStyle(styleId), loadLocales()]);
}

// The engine of the style last rendered, kept with its processor state between refreshes, and a spare
// one warmed for a style the user picked but has not applied yet (it becomes the live one when applied).
type Slot = { styleId: string; engine: Promise<CitationEngine> };
let live: Slot | null = null;
let spare: Slot | null = null;

function newSlot(styleId: string): Slot {
  const engine = Promise.all([loadProcessor(), loadStyle(styleId), loadLocales()]).then(
    ([module, styleXml, locales]) => new CitationEngine(module, styleXml, locales, []),
  );
  const slot = { styleId, engine };
  engine.catch(() => {
    if (live === slot) live = null;
    if (spare === slot) spare = null;
  });
  return slot;
}

async function withItems(slot: Slot, items: Record<string, CitationItem>): Promise<CitationEngine> {
  const engine = await slot.engine;
  engine.useItems(Object.values(items));
  return engine;
}

/** The engine for the style, holding every item of the document's store. */
export function loadEngine(styleId: string, items: Record<string, CitationItem>): Promise<CitationEngine> {
  if (live === null || live.styleId !== styleId) {
    live = spare !== null && spare.styleId === styleId ? spare : newSlot(styleId);
    if (spare === live) spare = null;
  }
  return withItems(live, items);
}

/**
 * An engine for a style about to be applied, set aside so that the document's own engine keeps its
 * state until the style really changes; the document's own style gives its live engine.
 */
export function loadSpareEngine(styleId: string, items: Record<string, CitationItem>): Promise<CitationEngine> {
  if (live !== null && live.styleId === styleId) return withItems(live, items);
  if (spare === null || spare.styleId !== styleId) spare = newSlot(styleId);
  return withItems(spare, items);
}
