import { describe, expect, it } from 'vitest';
import { cellKey, cellMarkdown, type DocumentItem, equationNumber, type FigureItem, planDocument, type TableItem } from './documentPlan';
import type { TranslationBlock } from './records';

const block = (fields: Partial<TranslationBlock> & { id: string }): TranslationBlock => ({ type: 'text', role: '', text: fields.id, ...fields });
const kinds = (items: DocumentItem[]) => items.map((item) => ('block' in item ? `${item.kind}:${item.block.id}` : item.kind));
const figure = (items: DocumentItem[], id: string) => items.find((item) => 'block' in item && item.block.id === id) as FigureItem;

describe('planDocument', () => {
  it('drops author and publication blocks and keeps the rest in order', () => {
    const items = planDocument([
      block({ id: 't', type: 'heading', role: 'article_title' }),
      block({ id: 'a', role: 'authors' }),
      block({ id: 'm', role: 'publication_metadata' }),
      block({ id: 'k', role: 'keywords' }),
      block({ id: 'p' }),
    ]);
    expect(kinds(items)).toEqual(['heading:t', 'paragraph:k', 'paragraph:p']);
    expect(items[0]).toMatchObject({ title: true });
    expect(items[1]).toMatchObject({ style: 'keywords' });
  });

  it('attaches captions by id and by figure label and does not show them again', () => {
    const items = planDocument([
      block({ id: 'f1', asset: 'f1.png', figure_label: 'Figure 1' }),
      block({ id: 'c1', role: 'caption', caption_for: 'Figure 1', text: '图 1 结构' }),
      block({ id: 'c2', role: 'caption', caption_for: 'f1', text: '续' }),
      block({ id: 'tb', type: 'table', role: 'table', rows: [['a', 'b'], ['1', '2']] }),
      block({ id: 'c3', role: 'caption', caption_for: 'tb', text: '表 1' }),
      block({ id: 'c4', role: 'caption', caption_for: 'nothing', text: '孤立图题' }),
    ]);
    expect(kinds(items)).toEqual(['figure:f1', 'table:tb', 'paragraph:c4']);
    expect(figure(items, 'f1')).toMatchObject({ caption: '图 1 结构\n\n续', captionAbove: false, label: 'Figure 1' });
    expect((items[1] as TableItem).caption).toBe('表 1');
    expect(items[2]).toMatchObject({ style: 'caption' });
  });

  it.each([
    ['an equation', { role: 'equation', equation_label: ' (3) ' }, '公式 (3)'],
    ['an equation without a number', { role: 'equation' }, '公式'],
    ['a labelled figure', { figure_label: 'Fig. 2' }, 'Fig. 2'],
    ['a table image', { role: 'table' }, '原文表格'],
    ['a complex region', { role: 'complex_region' }, '原文图文区域'],
    ['an unclassified graphic', { role: 'unclassified_graphic' }, '原文图文区域'],
    ['any other image', {}, '论文原图'],
  ])('labels %s', (_case, fields, label) => {
    expect(figure(planDocument([block({ id: 'x', asset: 'x.png', ...fields })]), 'x').label).toBe(label);
  });

  it.each([
    ['the note when there are no captions', { figure_label: 'Fig. 1', note: '区域说明' }, 'Fig. 1\n\n区域说明'],
    ['nothing when the caption is part of the image', { figure_label: 'Fig. 1', caption_in_image: true }, null],
    ['nothing for an equation', { role: 'equation', figure_label: 'Eq' }, null],
    ['nothing without captions, label or note', {}, null],
  ])('captions a figure with %s', (_case, fields, caption) => {
    expect(figure(planDocument([block({ id: 'x', asset: 'x.png', ...fields })]), 'x').caption).toBe(caption);
  });

  it('sizes equations and placeholders', () => {
    const items = planDocument([
      block({ id: 'e', asset: 'e.png', role: 'equation', width_em: 90, equation_label: '(12)' }),
      block({ id: 'n', asset: 'n.png', role: 'equation', width_em: 0.2 }),
      block({ id: 'f', asset: 'f.png', width: 300, height: 150 }),
      block({ id: 'g', asset: 'g.png' }),
      block({ id: 't', asset: 't.png', type: 'table' }),
    ]);
    expect(figure(items, 'e')).toMatchObject({ equation: { widthEm: 40, number: '12' }, aspect: 8 });
    expect(figure(items, 'n').equation).toEqual({ widthEm: 1, number: null });
    expect(figure(items, 'f').aspect).toBe(2);
    expect(figure(items, 'g').aspect).toBeCloseTo(4 / 3);
    expect(figure(items, 't').captionAbove).toBe(true);
  });

  it('puts the references line before the first reference text and keeps references in the original', () => {
    const items = planDocument([
      block({ id: 'p' }),
      block({ id: 'rf', type: 'figure', asset: 'rf.png', role: 'references' }),
      block({ id: 'rh', type: 'heading', role: 'references', level: 1, text: '参考文献', source_text: 'References' }),
      block({ id: 'r1', role: 'references', text: '译文', source_text: '[1] A. Author, 2020.' }),
      block({ id: 'r2', role: 'references', text: 'only text' }),
    ]);
    expect(kinds(items)).toEqual(['paragraph:p', 'figure:rf', 'references-line', 'references:rh', 'references:r1', 'references:r2']);
    expect(items.slice(3).map((item) => ('text' in item ? item.text : ''))).toEqual(['References', '[1] A. Author, 2020.', 'only text']);
    expect(items[3]).toMatchObject({ heading: 1 });
  });

  it('maps heading levels to three sizes', () => {
    const items = planDocument([1, 2, 3, 5].map((level) => block({ id: `h${level}`, type: 'heading', level })));
    expect(items.map((item) => (item.kind === 'heading' ? item.size : 0))).toEqual([1, 2, 3, 3]);
  });

  it('splits a table into its header and body with notation images in cells', () => {
    const item = planDocument([
      block({
        id: 't',
        type: 'table',
        rows: [['变量', '值'], ['x', 'a\nb']],
        cell_assets: [{ row: 1, column: 1, asset: 'c.png', width_em: 50 }],
      }),
    ])[0] as TableItem;
    expect(item.header).toEqual(['变量', '值']);
    expect(item.body).toEqual([['x', 'a\nb']]);
    expect(item.cellAssets.get(cellKey(1, 1))).toMatchObject({ asset: 'c.png', width_em: 20 });
    expect(cellMarkdown('a\n b\r\nc')).toBe('a b c');
  });

  it.each([
    ['(3)', '3'],
    ['（3a）', '3a'],
    ['  ', null],
    [undefined, null],
  ])('reads the equation number of %j', (raw, number) => {
    expect(equationNumber(raw)).toBe(number);
  });
});
