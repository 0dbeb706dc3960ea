// Splits the text of one JSON array, arriving in pieces, into its elements as soon as each is
// complete, so that a long list can be shown before its last element has arrived.

/** Raised when the text is not one JSON array. */
export class MalformedArrayError extends Error {}

const openBracket = 0x5b;
const closeBracket = 0x5d;
const openBrace = 0x7b;
const closeBrace = 0x7d;
const quote = 0x22;
const backslash = 0x5c;
const comma = 0x2c;

/** Index of the quote that ends the string going on at `from` (unescaped), or -1 when not yet here. */
function closingQuote(text: string, from: number): number {
  for (let at = text.indexOf('"', from); at >= 0; at = text.indexOf('"', at + 1)) {
    let backslashes = 0;
    while (text.charCodeAt(at - 1 - backslashes) === backslash) backslashes++;
    if (backslashes % 2 === 0) return at;
  }
  return -1;
}

/**
 * Feed it text with `push`; each call gives the elements completed by that text (parsed, in order).
 * `finish` checks that the array was closed. Each push parses its complete elements with one
 * JSON.parse, so the cost is one pass over the text plus the parse.
 */
export class JsonArraySplitter {
  private pending = '';
  private scanned = 0; // characters of `pending` already scanned
  private depth = 0; // 1 between elements, 0 once the array closed
  private inString = false;
  private closed = false;
  private opened = false;

  push(text: string): unknown[] {
    if (this.closed) {
      if (text.trim() !== '') throw new MalformedArrayError('text after the end of the array');
      return [];
    }
    this.pending += text;
    if (!this.opened && !this.open()) return [];
    let end = -1; // exclusive end of the complete elements found in this push
    const s = this.pending;
    for (let i = this.scanned; i < s.length; i++) {
      if (this.inString) {
        i = closingQuote(s, i);
        if (i < 0) break;
        this.inString = false;
        continue;
      }
      const c = s.charCodeAt(i);
      if (c === quote) {
        this.inString = true;
      } else if (c === openBracket || c === openBrace) {
        this.depth++;
      } else if (c === closeBracket || c === closeBrace) {
        this.depth--;
        if (this.depth === 0) {
          this.closed = true;
          end = i;
          if (s.slice(i + 1).trim() !== '') throw new MalformedArrayError('text after the end of the array');
          break;
        }
      } else if (c === comma && this.depth === 1) {
        end = i;
      }
    }
    this.scanned = this.pending.length;
    if (end < 0) return [];
    const complete = this.pending.slice(0, end);
    this.pending = this.closed ? '' : this.pending.slice(end + 1);
    this.scanned = this.pending.length;
    if (complete.trim() === '') {
      if (!this.closed) throw new MalformedArrayError('empty element');
      return [];
    }
    try {
      return JSON.parse(`[${complete}]`) as unknown[];
    } catch {
      throw new MalformedArrayError('malformed element');
    }
  }

  /** Drops the blanks before the array's "["; false while only blanks have arrived. */
  private open(): boolean {
    const start = this.pending.search(/\S/);
    if (start < 0) {
      this.pending = '';
      return false;
    }
    if (this.pending.charCodeAt(start) !== openBracket) throw new MalformedArrayError('not an array');
    this.pending = this.pending.slice(start + 1);
    this.opened = true;
    this.depth = 1;
    return true;
  }

  /** Throws unless the array was complete. */
  finish(): void {
    if (!this.closed) throw new MalformedArrayError('the array did not end');
  }
}
