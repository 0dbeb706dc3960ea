import { describe, expect, it } from 'vitest';
import { findQuoteRanges, locateQuote, normaliseForSearch } from './citation';

describe('locateQuote', () => {
  const repeatedHead = 'x'.repeat(40) + 'y'.repeat(40);
  it.each([
    { name: 'whole quote found', page: 'abcdefgh', quote: 'cdef', want: [2, 6] },
    { name: 'quote under four characters is not searched', page: 'abcdefgh', quote: 'abc', want: null },
    { name: 'a missing short quote gives nothing', page: 'abcdefgh', quote: 'zzzz', want: null },
    {
      name: 'a long quote falls back to its first 80 characters when they occur once',
      page: `pre${repeatedHead}tail`,
      quote: `${repeatedHead}different ending`,
      want: [3, 83],
    },
    {
      name: 'a head that occurs twice draws nothing',
      page: `${repeatedHead}a${repeatedHead}b`,
      quote: `${repeatedHead}c`,
      want: null,
    },
  ])('$name', ({ page, quote, want }) => {
    expect(locateQuote(page, quote)).toEqual(want);
  });

  it('normalises case, compatibility forms, spaces and invisible marks', () => {
    expect(normaliseForSearch('Ａ  B\u00ADc\u200B ﬁ')).toBe('abcfi');
  });

  it('maps a match back to the text nodes of a layer', () => {
    const layer = document.createElement('div');
    layer.innerHTML = '<span>Deep  learn</span><br><span>ing models</span>';
    const ranges = findQuoteRanges(layer, 'learning  Models');
    expect(ranges.map((range) => range.toString())).toEqual(['learn', 'ing models']);
  });
});
