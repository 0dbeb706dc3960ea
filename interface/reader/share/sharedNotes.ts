// Which annotations of a shared PDF the viewer shows: the notes the annotated export fixed into the
// file (text annotations titled "Vellumora" with contents), nothing else the PDF may carry.

export interface SharedNote {
  contents: string;
  /** The annotation's rectangle in PDF user space: [x1, y1, x2, y2]. */
  rect: [number, number, number, number];
}

export const exportedNoteTitle = 'Vellumora';

export function sharedNotesOf(annotations: readonly unknown[]): SharedNote[] {
  const notes: SharedNote[] = [];
  for (const item of annotations) {
    if (typeof item !== 'object' || item === null) continue;
    const a = item as { subtype?: unknown; titleObj?: { str?: unknown }; contentsObj?: { str?: unknown }; rect?: unknown };
    if (a.subtype !== 'Text') continue;
    if (a.titleObj?.str !== exportedNoteTitle) continue;
    const contents = typeof a.contentsObj?.str === 'string' ? a.contentsObj.str : '';
    if (contents === '') continue;
    if (!Array.isArray(a.rect) || a.rect.length !== 4 || !a.rect.every((n) => typeof n === 'number')) continue;
    notes.push({ contents, rect: a.rect as [number, number, number, number] });
  }
  return notes;
}

/** The label a note carries for assistive technology. */
export const noteLabel = (contents: string): string => (contents.trim() === '' ? '批注' : `批注：${contents}`);
