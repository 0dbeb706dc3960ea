import { describe, expect, it } from 'vitest';
import { chooseModel, idleRun, type ModelEntry, shownModes, summaryTexts, unavailability } from './records';

const text: ModelEntry = { model: 'text-only', supports_vision: false };
const text2: ModelEntry = { model: 'text-two', supports_vision: false };
const vision: ModelEntry = { model: 'sees', supports_vision: true };

describe('model choice', () => {
  it.each<[string, string, ModelEntry[], string | null, string | null]>([
    ['the preferred model for a text mode', 'academic_summary', [text, text2], 'text-two', 'text-two'],
    ['the first model when the preferred one is gone', 'critical_review', [text, text2], 'gone', 'text-only'],
    ['the first model without a preference', 'academic_summary', [text2, vision], '', 'text-two'],
    ['a preferred vision model for figures', 'figure_summary', [vision, { model: 'v2', supports_vision: true }], 'v2', 'v2'],
    ['the first vision model when the preferred one is blind', 'figure_summary', [text, vision], 'text-only', 'sees'],
    ['the preferred model when none sees', 'figure_summary', [text, text2], 'text-two', 'text-two'],
    ['the first model when none sees and none is preferred', 'figure_summary', [text, text2], null, 'text-only'],
    ['nothing without models', 'academic_summary', [], 'x', null],
  ])('%s', (_name, mode, models, preferred, expected) => {
    expect(chooseModel(mode, models, preferred)?.model ?? null).toBe(expected);
  });
});

describe('unavailability', () => {
  it.each<[string, string, Parameters<typeof unavailability>[1], string | null]>([
    ['models that could not be read', 'academic_summary', { kind: 'failed' }, summaryTexts.modelsFailed],
    ['an empty model list', 'academic_summary', { kind: 'ready', models: [] }, summaryTexts.modelsEmpty],
    ['the figure mode with blind models only', 'figure_summary', { kind: 'ready', models: [text] }, summaryTexts.visionUnavailable],
    ['a text mode with blind models', 'critical_review', { kind: 'ready', models: [text] }, null],
    ['the figure mode with a vision model', 'figure_summary', { kind: 'ready', models: [text, vision] }, null],
  ])('%s', (_name, mode, models, expected) => {
    expect(unavailability(mode, models, 'text-only')).toBe(expected);
  });
});

describe('the retired mode', () => {
  const modes = [{ key: 'academic_summary', title: '学术总结', description: '' }];

  it('gets a chip of its own while it holds a summary the service no longer lists', () => {
    const runs = { literature_comparison: { ...idleRun(), summary: { id: 4, summary_title: '' } } };
    expect(shownModes(modes, runs).map((mode) => [mode.key, mode.title])).toEqual([
      ['academic_summary', '学术总结'],
      ['literature_comparison', '文献对比'],
    ]);
  });

  it('has no chip without a summary', () => {
    expect(shownModes(modes, { literature_comparison: idleRun() })).toHaveLength(1);
  });
});
