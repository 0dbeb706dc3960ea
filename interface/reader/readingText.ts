// The reading text of a selection: the selected text of a PDF's text layer put back into paragraphs,
// with words that the typesetter broke at line ends joined again.

// Words that usually start a compound ("well-known", "self-consistent"): their hyphen is kept.
const compoundPrefixes = new Set([
  'high', 'low', 'well', 'self', 'state', 'long', 'short', 'full', 'half', 'real', 'wide', 'small', 'large',
  'single', 'double', 'first', 'second', 'third', 'cross', 'non', 'stress', 'strain', 'alpha', 'beta', 'gamma',
  'delta',
]);

// A hyphenated run ending in a hyphen at a line end: the run (letters and hyphens), the hyphen, the
// line break and the next word. Group 1: the character before the run (or the start).
const brokenWord =
  /(^|[^A-Za-z\u00C0-\u024F])([A-Za-z\u00C0-\u024F]+(?:[-\u2010\u2011][A-Za-z\u00C0-\u024F]+)*)([-\u2010\u2011])[ \t]*\n(?!\n)[ \t]*([A-Za-z\u00C0-\u024F]+)/g;

const isLowerStart = (word: string) => {
  const first = word.charAt(0);
  return first !== first.toUpperCase() && first === first.toLowerCase();
};

function joinBrokenWords(text: string): string {
  return text.replace(brokenWord, (_match, before: string, run: string, hyphen: string, next: string) => {
    const parts = run.split(/[-\u2010\u2011]/);
    const lastHalf = parts[parts.length - 1] ?? '';
    const firstWord = (parts[0] ?? '').toLowerCase();
    const keepHyphen =
      hyphen === '\u2011' ||
      lastHalf.length <= 1 ||
      next.length <= 1 ||
      !isLowerStart(next) ||
      compoundPrefixes.has(firstWord) ||
      parts.length > 1 ||
      /[0-9_/@]/.test(before);
    return keepHyphen ? `${before}${run}${hyphen}${next}` : `${before}${run}${next}`;
  });
}

/** Cleans selected PDF text into reading text: paragraphs joined, blank lines between them, trimmed. */
export function cleanReadingText(raw: string): string {
  let text = raw
    .replace(/\r\n?/g, '\n')
    .replace(/[\u200B\uFEFF]/g, '')
    .replace(/\0/g, ' ');
  // A soft hyphen at a line end joins the lines (not across a blank line); others are dropped.
  text = text.replace(/\u00AD[ \t]*\n(?![ \t]*\n)[ \t]*/g, '').replace(/\u00AD/g, '');
  text = joinBrokenWords(text);
  text = text
    .replace(/[^\S\n]+/g, ' ')
    .replace(/ *\n */g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/([^\n])\n(?!\n)/g, '$1 ');
  return text.trim();
}
