import { describe, expect, it } from 'vitest';
import {
  addField,
  applyPreset,
  dropField,
  initialRule,
  moveFieldByKey,
  type NameToken,
  type NamingRule,
  namingPresets,
  patternOf,
  previewName,
  removeField,
} from './namingRule';

const rule = (sequence: NameToken[], separator: NamingRule['separator'] = '-'): NamingRule => ({ sequence, separator });

describe('the naming rule', () => {
  it('starts as author, title, year with "-", sent as braces joined by the separator', () => {
    expect(initialRule()).toEqual(rule(['author', 'title', 'year']));
    expect(patternOf(initialRule())).toBe('{author}-{title}-{year}');
    expect(patternOf(rule(['journal', 'year'], ' '))).toBe('{journal} {year}');
    expect(patternOf(rule([]))).toBe('');
  });

  it.each([
    ['adds a field at the end', addField(rule(['title']), 'author'), ['title', 'author']],
    ['never adds a field twice', addField(rule(['title', 'year']), 'title'), ['title', 'year']],
    ['removes a field', removeField(rule(['author', 'title', 'year']), 'title'), ['author', 'year']],
    ['drops a token at the target index (forwards)', dropField(rule(['author', 'title', 'year']), 'author', 'year'), ['title', 'year', 'author']],
    ['drops a token at the target index (backwards)', dropField(rule(['author', 'title', 'year']), 'year', 'author'), ['year', 'author', 'title']],
    ['ignores a drop on itself', dropField(rule(['author', 'title']), 'title', 'title'), ['author', 'title']],
    ['ignores a drop of a token not in the sequence', dropField(rule(['author']), 'year', 'author'), ['author']],
  ])('%s', (_, changed, sequence) => {
    expect(changed.sequence).toEqual(sequence);
  });

  it.each([
    [1, 'ArrowLeft', ['title', 'author', 'year']],
    [1, 'ArrowUp', ['title', 'author', 'year']],
    [1, 'ArrowRight', ['author', 'year', 'title']],
    [1, 'ArrowDown', ['author', 'year', 'title']],
    [0, 'ArrowLeft', ['author', 'title', 'year']],
    [2, 'ArrowDown', ['author', 'title', 'year']],
    [1, 'Enter', ['author', 'title', 'year']],
  ])('token %i with %s gives %j', (index, key, sequence) => {
    const start = rule(['author', 'title', 'year']);
    const moved = moveFieldByKey(start, index, key);
    expect(moved.sequence).toEqual(sequence);
    if (JSON.stringify(sequence) === JSON.stringify(start.sequence)) expect(moved).toBe(start);
  });

  it.each(namingPresets.map((preset) => [preset.label, preset] as const))('preset %s replaces sequence and separator', (_, preset) => {
    const applied = applyPreset(preset);
    expect(applied).toEqual({ sequence: preset.sequence, separator: preset.separator });
    expect(applied.sequence).not.toBe(preset.sequence);
  });

  it.each([
    [rule(['author', 'title', 'year']), 'Wang-可解释人工智能-2026.pdf'],
    [rule(['journal', 'year', 'title'], ' '), 'Nature 2026 可解释人工智能.pdf'],
    [rule(['title', 'author'], '_'), '可解释人工智能_Wang.pdf'],
    [rule([]), '请选择命名字段'],
  ])('previews %j as %s', (value, preview) => {
    expect(previewName(value)).toBe(preview);
  });
});
