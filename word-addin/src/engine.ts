// CitationEngine: markers and bibliography entries from the CSL processor (citeproc-js), which is a
// separate chunk loaded on first use. Styles and locales come from the service and are cached.
import { loadLocaleXml, loadStyleXml } from './api';
import type { CitationItem } from './store';

export type CiteRequest = { citationID: string; items: { id: string }[]; noteIndex?: number };
export type Rendered = {
  citations: Record<string, string>;
  bibliography: { entries: string[]; itemIds: string[] } | null;
};

// The processor's own API, as far as the pane uses it.
type Processor = {
  setOutputFormat(format: string): void;
  updateItems(ids: string[]): void;
  rebuildProcessorState(
    citations: [string, number, { citationID: string; citationItems: { id: string }[]; properties: { noteIndex: number } }][] | unknown[],
    mode: string,
    uncited: unknown[],
  ): [string, number, string][];
  makeBibliography(): [{ entry_ids: string[][] }, string[]] | false;
};
type CslModule = { Engine: new (sys: unknown, style: string, lang: string, forceLang: boolean) => Processor };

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
  private readonly processor: Processor;
  private readonly items: Map<string, CitationItem>;

  constructor(module: CslModule, styleXml: string, locales: Record<string, string>, items: CitationItem[], output = 'text') {
    this.items = new Map(items.map((item) => [item.id, item]));
    this.format = citationFormat(styleXml);
    const sys = {
      retrieveLocale: (lang: string) => locales[lang] ?? locales['en-US'] ?? Object.values(locales)[0] ?? '',
      retrieveItem: (id: string) => this.items.get(id) ?? { id, type: 'article-journal' },
    };
    this.processor = new module.Engine(sys, styleXml, 'en-US', false);
    this.processor.setOutputFormat(output);
  }

  render(citations: CiteRequest[]): Rendered {
    this.processor.updateItems([...this.items.keys()]);
    const state = citations.map((citation) => ({
      citationID: citation.citationID,
      citationItems: citation.items.map((item) => ({ ...item })),
      properties: { noteIndex: citation.noteIndex ?? 0 },
    }));
    const markers: Record<string, string> = {};
    for (const [id, , text] of this.processor.rebuildProcessorState(state, 'text', [])) markers[id] = text;
    const made = this.processor.makeBibliography();
    if (made === false) return { citations: markers, bibliography: null };
    const [meta, texts] = made;
    return {
      citations: markers,
      bibliography: {
        entries: texts.map((entry) => entry.replace(/\s+/g, ' ').trim()),
        itemIds: meta.entry_ids.map((group) => String(group[0])),
      },
    };
  }
}

/** An engine for the style with every item of the document's store. */
export async function loadEngine(styleId: string, items: Record<string, CitationItem>): Promise<CitationEngine> {
  const [module, styleXml, locales] = await Promise.all([loadProcessor(), loadStyle(styleId), loadLocales()]);
  return new CitationEngine(module, styleXml, locales, Object.values(items));
}
