// A long AI text as a list of top-level pieces that render the same apart as together, so that while
// an answer streams in only its last, growing piece is parsed and rendered again; the finished pieces
// keep what they rendered. Heading numbering runs across pieces: each piece starts where the pieces
// before it left the numbering.
import type { Root } from 'mdast';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { type NumberingState, numberHeadings, startOfNumbering } from './headingNumbering';

// Constructs that reach across blank lines to other parts of the text: footnote and link definitions,
// and HTML blocks (dropped as a whole, blank lines and all). A text with them is rendered in one piece.
const reachesAcross = /^ {0,3}(?:\[[^\]\n]+\]:|<)/m;
const fence = /^ {0,3}(`{3,}|~{3,})/;
const mathFence = /^ {0,3}\$\$/;
// A line that goes on with the block before a blank line: indented, or another list item.
const continues = /^(?:[ \t]|[-*+](?:[ \t]|$)|\d{1,9}[.)](?:[ \t]|$))/;

/** The text's top-level pieces (joined, they are the text), or null when it must render in one piece. */
export function splitBlocks(text: string): string[] | null {
  if (reachesAcross.test(text)) return null;
  const lines = text.split('\n');
  const pieces: string[] = [];
  let start = 0;
  let open: { marker: string } | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i] ?? '';
    const fenceMatch = fence.exec(line);
    if (open !== null) {
      const closes = open.marker === '$$' ? mathFence.test(line) : fenceMatch !== null && fenceMatch[1]!.startsWith(open.marker);
      if (closes) open = null;
      continue;
    }
    if (fenceMatch !== null) {
      open = { marker: fenceMatch[1]! };
      continue;
    }
    if (mathFence.test(line) && line.trim().slice(2).indexOf('$$') < 0) {
      open = { marker: '$$' };
      continue;
    }
    const next = lines[i + 1];
    if (line.trim() === '' && next !== undefined && next.trim() !== '' && !continues.test(next) && i > start) {
      pieces.push(`${lines.slice(start, i + 1).join('\n')}\n`);
      start = i + 1;
    }
  }
  pieces.push(lines.slice(start).join('\n'));
  return pieces;
}

const parser = unified().use(remarkParse).use(remarkGfm).use(remarkMath);
// Where each finished piece leaves the numbering, by the numbering it starts from and its text.
const numberingAfter = new Map<string, NumberingState>();
const maxRemembered = 2000;

/** Where `piece` leaves the heading numbering when it starts at `start`. */
export function numberingAfterPiece(piece: string, start: NumberingState): NumberingState {
  const key = `${JSON.stringify(start)}\u0000${piece}`;
  let after = numberingAfter.get(key);
  if (after === undefined) {
    after = numberHeadings(parser.parse(piece) as Root, start);
    if (numberingAfter.size >= maxRemembered) numberingAfter.clear();
    numberingAfter.set(key, after);
  }
  return after;
}

export { startOfNumbering };
