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
  ])('%s', (_case, text, english) => {
    expect(translateText(text)).toBe(english);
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
