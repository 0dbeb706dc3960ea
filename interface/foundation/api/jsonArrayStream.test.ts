// The array splitter gives the same elements however the text is cut, and refuses what is not one array.
import { describe, expect, it } from 'vitest';
import { JsonArraySplitter, MalformedArrayError } from './jsonArrayStream';

function split(pieces: string[]): unknown[] {
  const splitter = new JsonArraySplitter();
  const items = pieces.flatMap((piece) => splitter.push(piece));
  splitter.finish();
  return items;
}

const tricky = [
  { id: 1, title: 'a, [b] {c}', authors: ['x', 'y'] },
  { id: 2, title: 'quote \\" and backslash \\\\', nested: { list: [1, [2, 3]] } },
  { id: 3, title: '注意力机制 😀', empty: [], none: null },
  'plain',
  42,
];

describe('JsonArraySplitter', () => {
  const text = ` ${JSON.stringify(tricky, null, 1)}\n`;

  it('gives every element whatever the cut, each as soon as it is complete', () => {
    for (let size = 1; size <= text.length; size += 7) {
      const pieces = text.match(new RegExp(`[\\s\\S]{1,${size}}`, 'g'))!;
      expect(split(pieces)).toEqual(tricky);
    }
    const splitter = new JsonArraySplitter();
    const cut = text.indexOf('{', text.indexOf('"id": 2'));
    expect(splitter.push(text.slice(0, cut))).toEqual([tricky[0]]);
    expect(splitter.push(text.slice(cut))).toEqual(tricky.slice(1));
  });

  it.each([
    ['empty array', ['[', ' ]'], []],
    ['blanks first', ['  ', '\n[1', ',2]'], [1, 2]],
  ])('reads %s', (_name, pieces, expected) => {
    expect(split(pieces)).toEqual(expected);
  });

  it.each([
    ['an object', ['{"a":1}']],
    ['a trailing comma', ['[1,]']],
    ['an empty element', ['[1,,2]']],
    ['text after the end', ['[1]', 'x']],
    ['an unfinished array', ['[1,2']],
    ['a broken element', ['[{"a":}]']],
  ])('refuses %s', (_name, pieces) => {
    expect(() => split(pieces)).toThrow(MalformedArrayError);
  });
});
