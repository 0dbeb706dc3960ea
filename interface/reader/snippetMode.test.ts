import { describe, expect, it } from 'vitest';
import { chooseSnippetMode } from './snippetMode';

describe('chooseSnippetMode', () => {
  it.each([
    ['a two-word phrase', 'neural network', 'machine'],
    ['a short sentence whose only full stop ends it', 'The model converges quickly.', 'machine'],
    ['a short Chinese phrase', '卷积神经网络', 'machine'],
    ['two short sentences', 'It works. It is fast.', 'ai'],
    ['a semicolon anywhere', 'fast;slow', 'ai'],
    ['a Greek letter', 'the α parameter', 'ai'],
    ['an equals sign', 'x = y', 'ai'],
    ['a TeX command', '\\frac', 'ai'],
    ['eleven Latin words', 'one two three four five six seven eight nine ten eleven', 'ai'],
    ['ten Latin words', 'one two three four five six seven eight nine ten', 'machine'],
    ['25 CJK characters', '一'.repeat(25), 'ai'],
    ['24 CJK characters', '一'.repeat(24), 'machine'],
    ['words with apostrophes and hyphens counted once', "the state-of-the-art model's output", 'machine'],
    ['a Chinese full stop and a blank inside the text', '这是方法。 这是结果', 'ai'],
    ['trailing marks and blanks after the last sentence', 'A result!?  ', 'machine'],
  ])('%s', (_case, text, mode) => {
    expect(chooseSnippetMode(text)).toBe(mode);
  });
});
