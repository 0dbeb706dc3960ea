import { describe, expect, it } from 'vitest';
import { activeJobLabel, manifestNotes, progressPercent, stageLabel, unfinishedNotes } from './progress';
import {
  emptyDocumentState,
  parseDocumentState,
  parseJob,
  parseManifest,
  type TranslationDocumentState,
  type TranslationJob,
  type TranslationManifest,
} from './records';

const job = (fields: Partial<TranslationJob>): TranslationJob => ({
  id: '1',
  mode: 'ai',
  status: 'processing',
  stage: '',
  current: 0,
  total: 0,
  reused_blocks: 0,
  error: '',
  resume_available: false,
  manifest: null,
  ...fields,
});

describe('job progress', () => {
  it.each([
    ['queued', '等待翻译'],
    ['extract', '识别正文与论文图片'],
    ['translating', '正在翻译正文'],
    ['verifying', '检查译文完整性'],
    ['rendering', '整理图文排版'],
    ['export', '整理图文排版'],
    ['saving', '保存全文译文'],
    ['something-new', '正在翻译全文'],
  ])('labels the stage %s', (stage, label) => {
    expect(stageLabel(stage)).toBe(label);
  });

  it('says a stopping job is stopping whatever its stage', () => {
    expect(activeJobLabel(job({ status: 'cancelling', stage: 'translating' }))).toBe('正在停止…');
  });

  it.each([
    [0, 0, null],
    [3, 0, null],
    [1, 3, 33],
    [2, 3, 67],
    [5, 4, 100],
    [-1, 4, 0],
  ])('gives %i of %i as %s percent', (current, total, percent) => {
    expect(progressPercent({ current, total })).toBe(percent);
  });
});

describe('unfinished-job notes', () => {
  const ready = job({ id: 'r', status: 'ready' });
  it.each([
    ['a stopped job over an earlier translation', { latest_job: job({ id: '2', status: 'cancelled' }), last_ready: ready }, ['本次翻译已停止，可点击上方按钮重新翻译。', '上次完整译文已保留。']],
    ['an interrupted job with saved blocks', { latest_job: job({ status: 'interrupted', resume_available: true }) }, ['本次翻译已中断，可以重新尝试。', '已完成的有效段落已保存，再次翻译时会自动复用。']],
    ['a failed job with its error', { latest_job: job({ status: 'failed', error: '模型未配置' }) }, ['[模型未配置]']],
    ['a failed job without an error', { latest_job: job({ status: 'failed' }) }, ['全文翻译未完成，请重试。']],
    ['the finished job itself', { latest_job: ready, last_ready: ready }, []],
    ['a failed job while another runs', { latest_job: job({ status: 'failed' }), active_job: job({ id: '3', status: 'queued' }) }, []],
  ])('for %s', (_case, state: Partial<TranslationDocumentState>, notes) => {
    const full: TranslationDocumentState = { ...emptyDocumentState, ...state };
    expect(unfinishedNotes(full, (text) => `[${text}]`)).toEqual(notes);
  });
});

describe('saved translation notes', () => {
  const manifest = (fields: Partial<TranslationManifest>): TranslationManifest => ({
    blocks: [],
    version: 2,
    layout_version: 10,
    author_policy_needs_regeneration: false,
    reference_policy_needs_regeneration: false,
    warnings: [],
    preserved_from_page: null,
    ...fields,
  });
  it.each([
    ['a current layout', {}, 0],
    ['an old version', { version: 1 }, 1],
    ['an old layout', { layout_version: 9 }, 1],
    ['an old layout that needs the author policy', { layout_version: 3, author_policy_needs_regeneration: true }, 1],
    ['both policies', { author_policy_needs_regeneration: true, reference_policy_needs_regeneration: true }, 2],
  ])('for %s', (_case, fields, count) => {
    expect(manifestNotes(manifest(fields))).toHaveLength(count);
  });
});

describe('reading service answers', () => {
  it('drops finished jobs of another mode and keeps the active one', () => {
    const state = parseDocumentState(
      { active_job: { id: 7, mode: 'ai', status: 'queued' }, last_ready: { id: 5, mode: 'fast', status: 'ready' }, latest_job: { id: 6, mode: 'ai', status: 'failed' } },
      'ai',
    );
    expect(state.active_job?.id).toBe('7');
    expect(state.last_ready).toBeNull();
    expect(state.latest_job?.status).toBe('failed');
  });

  it('leaves out mistyped fields instead of trusting them', () => {
    expect(parseJob({ mode: 'ai' })).toBeNull();
    expect(parseJob({ id: '1', current: '5', total: null, resume_available: 'yes' })).toMatchObject({ current: 0, total: 0, resume_available: false });
    const manifest = parseManifest({
      blocks: [null, { id: 3, rows: [['a', 1]], cell_assets: [{ row: 0, column: 0 }, { row: 0, column: 1, asset: 'x.png' }], asset: 5 }],
      warnings: ['w', 4],
      stats: { preserved_from_page: 12 },
    });
    expect(manifest?.blocks).toHaveLength(1);
    expect(manifest?.blocks[0]).toMatchObject({ id: '3', type: 'text', rows: [['a', '1']], cell_assets: [{ row: 0, column: 1, asset: 'x.png' }] });
    expect(manifest?.blocks[0]?.asset).toBeUndefined();
    expect(manifest?.warnings).toEqual(['w']);
    expect(manifest?.preserved_from_page).toBe(12);
  });
});
