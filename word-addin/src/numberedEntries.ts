// Bibliography entries of numeric styles, rendered once per item and renumbered afterwards. In these
// styles an entry is the citation number in a field of its own (second-field-align) followed by the
// rest, which depends on the item alone; an insertion near the start renumbers every entry but changes
// no rest. So the processor renders only the items that are new or whose record changed, and the
// others keep their rest with the number they now have.

/** The output format for such styles: plain text with the number field between two marks. */
export const markedFormat = 'vmr-marked-text';
const open = '\u0001';
const close = '\u0002';

type Formats = Record<string, Record<string, (state: unknown, text: string) => string>>;

/** Registers the marked format with the processor module (once; the plain text format stays as it is). */
export function registerMarkedFormat(formats: Formats) {
  const text = formats.text;
  if (formats[markedFormat] !== undefined || text === undefined) return;
  const leftMargin = text['@display/left-margin'] ?? ((_state: unknown, value: string) => value);
  formats[markedFormat] = { ...text, '@display/left-margin': (state, value) => open + leftMargin(state, value) + close };
}

/** Whether the style's entries are numbered in their own field, in citation order, each on its own. */
export function numbersEntriesApart(styleXml: string, citationFormat: string): boolean {
  const bibliography = /<bibliography\b[\s\S]*<\/bibliography>/.exec(styleXml)?.[0] ?? '';
  return (
    citationFormat === 'numeric' &&
    /second-field-align="/.test(bibliography) &&
    !/<sort\b/.test(bibliography) &&
    !/subsequent-author-substitute="/.test(bibliography)
  );
}

/** The marks taken out of a text of the marked format. */
export const unmark = (text: string) => text.replaceAll(open, '').replaceAll(close, '');

type Entry = { key: string; before: string; after: string; rest: string };
export type EntryRenderer = (ids: string[] | null) => [{ entry_ids: string[][] }, string[]] | false;

export class NumberedEntries {
  private readonly entries = new Map<string, Entry>();

  /**
   * The entries in `order` (the processor's bibliography order, numbered from 1), `keyOf` telling each
   * item's record. `render` renders the given items (null: all). Null when the entries cannot be told
   * apart as expected; the caller then renders the whole bibliography itself.
   */
  entriesFor(order: string[], keyOf: (id: string) => string, render: EntryRenderer): string[] | null | false {
    const position = new Map(order.map((id, index) => [id, index + 1]));
    const stale = order.filter((id) => this.entries.get(id)?.key !== keyOf(id));
    if (stale.length > 0) {
      const made = render(stale.length === order.length ? null : stale);
      if (made === false) return false;
      const [meta, texts] = made;
      if (texts.length !== stale.length) return null;
      for (const [index, text] of texts.entries()) {
        const id = String(meta.entry_ids[index]?.[0]);
        const parts = new RegExp(`^${open}(\\D*)(\\d+)(\\D*)${close}([\\s\\S]*)$`).exec(text);
        if (parts === null || Number(parts[2]) !== position.get(id)) return null;
        this.entries.set(id, { key: keyOf(id), before: parts[1]!, after: parts[3]!, rest: parts[4]! });
      }
    }
    const entries: string[] = [];
    for (const [index, id] of order.entries()) {
      const entry = this.entries.get(id);
      if (entry === undefined) return null;
      entries.push(`${entry.before}${index + 1}${entry.after}${entry.rest}`);
    }
    return entries;
  }
}
