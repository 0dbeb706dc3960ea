// AI text is outside input: a text nested thousands of lists or quotes deep makes the Markdown parser
// and the page's layout take minutes. Lines that open more than `maxNesting` lists or quotes keep the
// first ones and lose the rest (their content stays, at the deepest kept level); leading blanks wider
// than that many levels need are cut to it. Texts of ordinary depth pass unchanged.

export const maxNesting = 32;
const maxIndentColumns = 4 * maxNesting;

// One list or quote marker at the start of what is left of a line, with the blank after it.
const marker = /^(?:>|[-*+]|\d{1,9}[.)])(?=[ \t]|$)[ \t]?/;

function limitLine(line: string): string {
  let at = 0;
  let depth = 0;
  let keptEnd = -1;
  for (;;) {
    while (line[at] === ' ' || line[at] === '\t') at += 1;
    const found = marker.exec(line.slice(at, at + 12));
    if (found === null) break;
    at += found[0].length;
    depth += 1;
    if (depth === maxNesting) keptEnd = at;
  }
  if (keptEnd >= 0 && depth > maxNesting) return line.slice(0, keptEnd) + line.slice(at);
  const indent = /^[ \t]*/.exec(line)?.[0] ?? '';
  return indent.length > maxIndentColumns ? line.slice(indent.length - maxIndentColumns) : line;
}

/** `text` with no line nested deeper than `maxNesting` lists or quotes. */
export function limitNesting(text: string): string {
  // A line needs at least two characters per level to be too deep.
  if (text.length <= 2 * maxNesting) return text;
  return text.split('\n').map(limitLine).join('\n');
}
