import { render } from '@testing-library/react';
import type { Root, Table } from 'mdast';
import { toString } from 'mdast-util-to-string';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { describe, expect, it, vi } from 'vitest';
import { AiContentView, tableMinWidthEm } from './AiContentView';
import { numberingAfterPiece, splitBlocks, startOfNumbering } from './blocks';
import { chineseNumeralValue, numberHeadings, sectionNumberOf } from './headingNumbering';
import { limitNesting, maxNesting } from './nestingLimit';
import { safeUrl } from './safeUrl';
import { normalizeTable } from './tableNormalizer';

const parse = (markdown: string): Root => unified().use(remarkParse).use(remarkGfm).parse(markdown) as Root;

describe('the link rule', () => {
  it.each([
    ['https://example.org/a', 'https://example.org/a'],
    ['  HTTP://Example.org  ', 'HTTP://Example.org'],
    ['#section-2', '#section-2'],
    ['/app/history', '/app/history'],
    ['javascript:alert(1)', null],
    ['JAVASCRIPT:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['mailto:someone@example.org', null],
    ['//evil.example/x', null],
    ['/\\evil.example', null],
    ['/a\\b', null],
    ['https://a.example/b c', null],
    ['#a b', null],
    ['https://a.example/\u007f', null],
    ['relative/path', null],
    ['', null],
  ])('%j becomes %j', (raw, expected) => {
    expect(safeUrl(raw)).toBe(expected);
  });
});

describe('section numbers', () => {
  it.each([
    ['1 Introduction', [1], '1 '],
    ['2.3 Results', [2, 3], '2.3 '],
    ['4.1.2、方法', [4, 1, 2], '4.1.2、'],
    ['3) Setup', [3], '3) '],
    ['5', [5], '5'],
    ['第三章 结果', [3], '第三章 '],
    ['二十五、讨论', [25], '二十五、'],
    ['十．结论', [10], '十．'],
    ['Results', null, null],
    ['12abc', null, null],
    ['三 方法', null, null],
  ])('%j has the number %j', (text, parts, matched) => {
    const number = sectionNumberOf(text);
    expect(number?.parts ?? null).toEqual(parts);
    expect(number?.matched ?? null).toBe(matched);
  });

  it.each([
    ['一', 1],
    ['九', 9],
    ['十', 10],
    ['十五', 15],
    ['二十', 20],
    ['九十九', 99],
    ['十十', null],
    ['一百', null],
    ['二二', null],
  ])('the Chinese numeral %s is %j', (text, value) => {
    expect(chineseNumeralValue(text)).toBe(value);
  });
});

/** The top-level headings after numbering, as "depth:text". */
function numbered(markdown: string): string[] {
  const tree = parse(markdown);
  numberHeadings(tree);
  return tree.children.flatMap((node) => (node.type === 'heading' ? [`${node.depth}:${toString(node)}`] : []));
}

describe('heading numbering', () => {
  it.each([
    ['a numbered bold line', '**2.3 Results**', ['2:2.3 Results']],
    ['bold text that is not numbered', '**Results.**', []],
    ['a numbered bold sentence', '**1. We show that it works.**', []],
    ['a bold line with more text', '**1. Intro** and more', []],
    ['a markdown heading and an unnumbered child', '## 1. Introduction\n\n### Background', ['1:1 Introduction', '2:1.1 Background']],
    [
      'a numbered outline',
      '**1. 研究背景**\n\n**2. 方法**\n\n**2.1 数据**\n\n**2.2 模型**\n\n**3. 结论**',
      ['1:1 研究背景', '1:2 方法', '2:2.1 数据', '2:2.2 模型', '1:3 结论'],
    ],
    ['unnumbered headings count on', '# A\n\n## B\n\n## C\n\n# D', ['1:1 A', '2:1.1 B', '2:1.2 C', '1:2 D']],
    ['a Chinese chapter', '**第二章 方法**', ['1:2 方法']],
    ['a heading without text is left alone', '## \n\n## 1. A', ['2:', '1:1 A']],
  ])('%s', (_name, markdown, expected) => {
    expect(numbered(markdown)).toEqual(expected);
  });
});

describe('table normalisation', () => {
  const tableOf = (markdown: string): Table => {
    const node = parse(markdown).children[0];
    if (node?.type !== 'table') throw new Error('not a table');
    return node;
  };

  it.each([
    ['a short body row', '| a | b | c |\n|---|---|---|\n| 1 |', 3, [3, 3]],
    ['a wide body row', '| a |\n|---|\n| 1 | 2 | 3 |', 3, [3, 3]],
  ])('%s: every row gets the widest count of cells', (_name, markdown, columns, cells) => {
    const table = tableOf(markdown);
    normalizeTable(table);
    expect(table.children.map((row) => row.children.length)).toEqual(cells);
    expect(table.align).toHaveLength(columns);
    expect(table.data?.hProperties?.dataColumns).toBe(columns);
  });

  it('extends the alignment list with entries that set no alignment', () => {
    const table = tableOf('| a | b |\n|:-:|---|\n| 1 | 2 |');
    table.align = ['center'];
    normalizeTable(table);
    expect(table.align).toEqual(['center', null]);
  });

  it.each([
    [1, 22],
    [3, 28.5],
    [20, 120],
  ])('a table of %i columns is at least %i em wide', (columns, em) => {
    expect(tableMinWidthEm(columns)).toBe(em);
  });
});

describe('pieces of a long text', () => {
  const parseAll = (markdown: string): Root => unified().use(remarkParse).use(remarkGfm).use(remarkMath).parse(markdown) as Root;
  const outline = (tree: Root) =>
    tree.children.map((node) => `${node.type}${node.type === 'heading' ? node.depth : ''}${node.type === 'list' ? `${node.start}${node.spread}` : ''}:${toString(node)}`);

  it.each([
    '**1. Intro**\n\nText $a$.\n\n## Method\n\n### Data\n\n**2.3 Results**\n\nMore.\n\n# Close',
    '1. one\n\n2. two\n\n   indented part of two\n\nAfter the list.',
    '```\ncode\n\nstill code\n```\n\n$$\nx\n\ny\n$$\n\nEnd $$inline$$ here.\n\n~~~~\n```\n\n~~~~\ntail',
    '> quote\n\n> another\n\n| a | b |\n|---|---|\n| 1 |\n\nplain',
    'A claim.[^1]\n\nMore.\n\n[^1]: The source.',
    '[ref]: https://example.org\n\nSee [ref].',
    '<div>\n\nhidden\n\n</div>\n\nshown',
    '\n\n  \n\nleading blanks\n\n',
  ])('%#: parse and number as the whole text does', (text) => {
    const pieces = splitBlocks(text) ?? [text];
    expect(pieces.join('')).toBe(text);
    const whole = parseAll(text);
    numberHeadings(whole);
    let numbering = startOfNumbering;
    const pieced: Root = { type: 'root', children: [] };
    for (const piece of pieces) {
      const tree = parseAll(piece);
      expect(numberingAfterPiece(piece, numbering)).toEqual(numberHeadings(parseAll(piece), numbering));
      numbering = numberHeadings(tree, numbering);
      pieced.children.push(...tree.children);
    }
    expect(outline(pieced)).toEqual(outline(whole));
  });

  it('keeps definitions that other parts use in one piece', () => {
    expect(splitBlocks('A.[^1]\n\n[^1]: B.')).toBeNull();
    expect(splitBlocks('a\n\nb\n\nc')).toEqual(['a\n\n', 'b\n\n', 'c']);
  });

  it('renders a text streamed in pieces as it renders whole', () => {
    const text = '**1. 引言**\n\n正文 $x^2$。\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n$$\n\\sum_i i\n$$\n\n### 方法\n\n- 甲\n\n- 乙\n\n结束。';
    const whole = render(<AiContentView text={text} />).container.innerHTML;
    const growing = render(<AiContentView text="" />);
    for (let end = 1; end <= text.length; end += 7) growing.rerender(<AiContentView text={text.slice(0, end)} />);
    growing.rerender(<AiContentView text={text} />);
    return vi.waitFor(() => expect(growing.container.innerHTML.replaceAll(' style=""', '')).toBe(whole));
  });
});

describe('nesting limit', () => {
  it.each([
    ['- a\n  - b\n    - c'.repeat(10), '- a\n  - b\n    - c'.repeat(10)],
    ['> '.repeat(40) + 'x', '> '.repeat(maxNesting) + 'x'],
    ['- '.repeat(20) + '> '.repeat(20) + 'x', '- '.repeat(20) + '> '.repeat(maxNesting - 20) + 'x'],
    [`${' '.repeat(500)}- deep`, `${' '.repeat(4 * maxNesting)}- deep`],
    ['1. 2. 3. '.repeat(20), '1. 2. 3. '.repeat(10) + '1. 2. '],
    ['-'.repeat(100), '-'.repeat(100)],
  ])('%#', (text, limited) => {
    expect(limitNesting(text)).toBe(limited);
  });
});

describe('AiContentView', () => {
  const view = (text: string) => render(<AiContentView text={text} />).container;

  it('renders a link with an unsafe target as plain text and opens web links without opener', () => {
    const html = view('[bad](javascript:alert(1)) [ok](https://example.org) [jump](#x)');
    const links = [...html.querySelectorAll('a')];
    expect(links.map((a) => a.getAttribute('href'))).toEqual(['https://example.org', '#x']);
    expect(links[0]?.getAttribute('rel')).toBe('noopener noreferrer');
    expect(links[0]?.getAttribute('target')).toBe('_blank');
    expect(links[1]?.hasAttribute('target')).toBe(false);
    expect(html.textContent).toContain('bad');
  });

  it('drops raw HTML and never loads images', () => {
    const html = view('<script>alert(1)</script>\n\n<img src=x onerror="alert(1)">\n\n![a chart](https://x.example/c.png) ![](https://x.example/d.png)');
    expect(html.querySelector('script, img, [onerror]')).toBeNull();
    expect([...html.querySelectorAll('.summary-content-image-alt')].map((e) => e.textContent)).toEqual(['a chart']);
  });

  it('wraps tables in a labelled scroll region with header cells of column scope', () => {
    const html = view('| a | b |\n|---|---|\n| 1 |');
    const region = html.querySelector('[role="region"]');
    expect(region?.getAttribute('aria-label')).toBe('总结表格 / Summary table');
    expect(region?.getAttribute('data-columns')).toBe('2');
    expect(region?.getAttribute('tabindex')).toBe('0');
    expect([...html.querySelectorAll('th')].map((th) => th.getAttribute('scope'))).toEqual(['col', 'col']);
    expect(html.querySelectorAll('tbody td')).toHaveLength(2);
  });

  it('renders math, shows a TeX error in place and stops a macro bomb', () => {
    const html = view('Inline $x^2$ and bad $\\frac{1$ and $\\def\\a{\\a\\a}\\a$.\n\n$$\n\\sum_i i\n$$');
    expect(html.querySelectorAll('.katex').length).toBeGreaterThanOrEqual(2);
    expect(html.querySelectorAll('.katex-error').length).toBe(2);
    expect(html.textContent).toContain('Inline');
  });

  it('renders 10 000 nested lists or quotes as a bounded depth, keeping the text and the panel usable', () => {
    for (const opener of ['- ', '1. ', '> ', '* > ']) {
      const html = view(`Before\n\n${opener.repeat(10_000)}deep text\n\nAfter [link](https://example.org)`);
      expect(html.textContent).toContain('deep text');
      expect(html.textContent).toContain('After');
      expect(html.querySelector('a')?.getAttribute('href')).toBe('https://example.org');
      const depth = (element: Element | null): number => (element === null ? 0 : (element.matches('ul, ol, blockquote') ? 1 : 0) + depth(element.parentElement));
      const deepest = [...html.querySelectorAll('li, blockquote')].at(-1) ?? null;
      expect(depth(deepest)).toBeLessThanOrEqual(maxNesting);
    }
  });

  it('labels footnotes in both languages', () => {
    const html = view('A claim.[^1]\n\n[^1]: The source.');
    expect(html.textContent).toContain('注释 / Notes');
    expect(html.querySelector('[aria-label="返回引用 / Back to reference"]')).not.toBeNull();
  });
});
