// Finding a quoted passage on a rendered page, for the citations paper chat and translation point at.

const ignored = /[\s\u00AD\u200B\uFEFF]/u;

/** The text as it is compared: compatibility-normalised, lower case, without spaces and invisible marks. */
export function normaliseForSearch(text: string): string {
  let out = '';
  for (const char of text) {
    if (ignored.test(char)) continue;
    out += char.normalize('NFKC').toLowerCase().replace(/[\s\u00AD\u200B\uFEFF]/gu, '');
  }
  return out;
}

/**
 * Where a normalised quote sits in a normalised page text, as [start, end), or null. A quote under four
 * characters is not searched; when the whole quote is missing, its first 80 characters stand in for it,
 * but only when they occur exactly once.
 */
export function locateQuote(page: string, quote: string): [number, number] | null {
  const wanted = quote.slice(0, 20000);
  if (Array.from(wanted).length < 4) return null;
  const whole = page.indexOf(wanted);
  if (whole >= 0) return [whole, whole + wanted.length];
  if (wanted.length < 80) return null;
  const head = wanted.slice(0, 80);
  const first = page.indexOf(head);
  if (first < 0 || page.indexOf(head, first + 1) >= 0) return null;
  return [first, first + head.length];
}

interface Piece {
  node: Text;
  start: number;
  end: number;
}

/** The DOM ranges (one per text node) of a quote in a text layer, or an empty list. */
export function findQuoteRanges(layer: Element, quote: string): Range[] {
  const pieces: Piece[] = [];
  let text = '';
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const data = (node as Text).data;
    let offset = 0;
    for (const char of data) {
      const normal = normaliseForSearch(char);
      for (let i = 0; i < normal.length; i += 1) pieces.push({ node: node as Text, start: offset, end: offset + char.length });
      text += normal;
      offset += char.length;
    }
  }
  const found = locateQuote(text, normaliseForSearch(quote));
  if (found === null) return [];
  const ranges: Range[] = [];
  let current: Range | null = null;
  let currentNode: Text | null = null;
  for (let i = found[0]; i < found[1]; i += 1) {
    const piece = pieces[i];
    if (piece === undefined) continue;
    if (piece.node !== currentNode) {
      current = document.createRange();
      current.setStart(piece.node, piece.start);
      currentNode = piece.node;
      ranges.push(current);
    }
    current?.setEnd(piece.node, piece.end);
  }
  return ranges;
}
