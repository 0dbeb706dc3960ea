import { describe, expect, it } from 'vitest';
import { createTranslator, translateText, translationTable } from './translateText';

describe('translateText', () => {
  it.each([
    ['an exact row', '取消', 'Cancel'],
    ['an exact row after white space is collapsed and trimmed', '\n  上传并整理\n   PDF  ', 'Upload & Organize PDFs'],
    ['a theme label from the theme table', '曜金藏书', 'Aurum Archive'],
    ['an accent label', '系统蓝 #007aff', 'System Blue'],
    ['a membership name', 'Pro 会员', 'Pro membership'],
    ['a request failure with its status', '  请求失败 (500) ', 'Request failed (500)'],
    ['a request failure without the space', '请求失败(404)', 'Request failed (404)'],
    ['a date, day without its leading zero', '2026年3月05日', 'March 5, 2026'],
    ['a date in December', '2025年12月31日', 'December 31, 2025'],
    ['two halves joined by a Chinese semicolon', '取消；完成', 'Cancel; Done'],
    ['a half without a row stays Chinese', '取消；没有这一行', 'Cancel; 没有这一行'],
    ['a server address placed into the message', '无法连接服务器：http://127.0.0.1:8000', 'Could not connect to server: http://127.0.0.1:8000'],
    ['a dated effective line, date translated again', '生效日期：2026年1月1日', 'Effective: January 1, 2026'],
    ['a page reference', 'PDF 第 12 页', 'PDF page 12'],
    ['an unknown text, unchanged and untrimmed', '  这一句没有英文 ', '  这一句没有英文 '],
    ['an empty text', '   ', '   '],
    ['text without Chinese', 'Vellumora', 'Vellumora'],
    ['a service message with a field name', '缺少字段 page', 'Missing field page'],
    ['a service message with a quoted file name', '「a.pdf」是空文件', '“a.pdf” is an empty file'],
    ['a service message with an operation', '系统分组不能删除', 'System groups cannot be deleted'],
    ['a service message with a range', '页码必须在 1 到 12 之间', 'The page number must be between 1 and 12'],
  ])('%s', (_case, text, english) => {
    expect(translateText(text)).toBe(english);
  });

  it.each([
    ['2 条结果', '2 results'],
    ['1 条结果', '1 result'],
    ['0 条结果', '0 results'],
    ['1 篇文献', '1 paper'],
    ['12 篇文献', '12 papers'],
    ['删除 1 篇文献？', 'Delete 1 paper?'],
    ['删除 3 篇文献？', 'Delete 3 papers?'],
    ['1 篇含译文', '1 with a translation'],
    ['4 篇含译文', '4 with translations'],
    ['正在显示 1 / 1 篇，加载更多', 'Showing 1 of 1 paper. Load more'],
    ['正在显示 20 / 41 篇，加载更多', 'Showing 20 of 41 papers. Load more'],
    ['登录失败次数过多，请在 1 分钟后重试', 'Too many failed sign-ins. Try again in 1 minute.'],
    ['登录失败次数过多，请在 15 分钟后重试', 'Too many failed sign-ins. Try again in 15 minutes.'],
    ['发送过于频繁，请在 1 秒后重试', 'Too many requests. Try again in 1 second.'],
    ['发送过于频繁，请在 42 秒后重试', 'Too many requests. Try again in 42 seconds.'],
    ['分组名称不能超过 255 个字符', 'Group name cannot be longer than 255 characters'],
    ['字段 comment 最多 1 个字符', 'Field comment can be at most 1 character long'],
    ['rects 最多包含 1 个矩形', 'rects can hold at most 1 rectangle'],
    ['一次最多上传 20 个文件', 'You can upload at most 20 files at a time'],
  ])('counts agree in number: %j → %j', (text, english) => {
    expect(translateText(text)).toBe(english);
  });

  it('gives the singular form for exactly one only', () => {
    const translate = createTranslator({
      exact: {},
      patterns: [{ match: '^(\\S+) 个$', template: '{1} {1|item|items}' }],
    });
    expect(['1', '01', '0', '2', '1.5', '11'].map((count) => translate(`${count} 个`))).toEqual([
      '1 item',
      '01 item',
      '0 items',
      '2 items',
      '1.5 items',
      '11 items',
    ]);
  });

  it('has every count before an English plural noun agree in number', () => {
    // "{1} papers" reads "1 papers" for one; such a rule needs "{1} {1|paper|papers}". Counts are the
    // groups written (\d+); a word after one that ends in "s" (but "has", "was") is taken as a plural.
    const countGroups = (match: string) =>
      [...match.matchAll(/(?<!\\)\((?!\?)([^()]*)\)/g)].map((group, index) => [index + 1, group[1]] as const);
    const unagreed = translationTable.patterns.filter(({ match, template }) =>
      countGroups(match).some(
        ([index, body]) => body === '\\d+' && new RegExp(`\\{${index}\\} (?!has\\b|was\\b)[A-Za-z]{2,}s\\b`).test(template),
      ),
    );
    expect(unagreed).toEqual([]);
  });

  it('tries the pattern rules in table order: the first match wins', () => {
    const translate = createTranslator({
      exact: {},
      patterns: [
        { match: '^第 (\\d+) 页$', template: 'Page {1}' },
        { match: '^(.+)$', template: 'anything' },
      ],
    });
    expect(translate('第 7 页')).toBe('Page 7');
    expect(translate('别的')).toBe('anything');
  });

  it('refuses a table whose template names a group its expression lacks', () => {
    expect(() =>
      createTranslator({ exact: {}, patterns: [{ match: '^(\\d+) 篇$', template: '{2} {2|paper|papers}' }] }),
    ).toThrow(/no group 2/);
  });

  it('refuses a table whose template names an unknown function', () => {
    expect(() => createTranslator({ exact: {}, patterns: [{ match: '^(.+)$', template: '{1:upper}' }] })).toThrow(
      /unknown function/,
    );
  });

  it('loads the shipped table: every rule compiles and every row has English', () => {
    expect(() => createTranslator(translationTable)).not.toThrow();
    const blank = Object.entries(translationTable.exact).filter(([, english]) => english.trim() === '');
    expect(blank).toEqual([]);
  });
});
