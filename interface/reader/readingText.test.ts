import { describe, expect, it } from 'vitest';
import { cleanReadingText } from './readingText';

describe('cleanReadingText', () => {
  it.each([
    ['a word broken at the line end is rejoined', 'inter-\nnational law', 'international law'],
    ['a compound prefix keeps its hyphen', 'a well-\nknown result', 'a well-known result'],
    ['an upper-case second half keeps the hyphen', 'anti-\nCancer drugs', 'anti-Cancer drugs'],
    ['an underscore before the run keeps the hyphen', 'cell_type-\nspecific genes', 'cell_type-specific genes'],
    ['a digit before the run keeps the hyphen', 'see 3D-\nprinted parts', 'see 3D-printed parts'],
    ['a run with another hyphen keeps it', 'state-of-\nthe-art', 'state-of-the-art'],
    ['a non-breaking hyphen stays', 'inter\u2011\nnational', 'inter\u2011national'],
    ['a one-letter half keeps the hyphen', 'x-\nray', 'x-ray'],
    ['two lines are joined by a space', 'first line\nsecond line', 'first line second line'],
    ['a blank line between paragraphs stays', 'one.\n\ntwo.', 'one.\n\ntwo.'],
    ['three or more newlines become a blank line', 'one\n\n\n\ntwo', 'one\n\ntwo'],
    ['soft hyphen at a line end joins the lines', 'trans\u00AD\nlation', 'translation'],
    ['other soft hyphens and zero-width marks vanish', 'trans\u00ADla\u200Btion\uFEFF', 'translation'],
    ['carriage returns, NUL and runs of spaces are normalised', 'a\r\nb\0c   d \t e', 'a b c d e'],
    ['surrounding white space is trimmed', '  text  \n', 'text'],
  ])('%s', (_name, input, want) => {
    expect(cleanReadingText(input)).toBe(want);
  });
});
