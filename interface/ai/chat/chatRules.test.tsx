import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AiContentView } from '../content/AiContentView';
import { copiedText, passageTooLarge, pollDelay, questionFits, shownContent } from './chatRules';
import { type ChatMessage, parseMessage } from './chatTypes';

describe('question limits', () => {
  it.each([
    ['4 pages and 12,000 characters', { text: 'a'.repeat(12_000), page: 1, pages: [1, 2, 3, 4] }, false],
    ['12,001 characters', { text: 'a'.repeat(12_001), page: 1, pages: [1] }, true],
    ['12,000 characters outside the basic plane', { text: '𝑥'.repeat(12_000), page: 1, pages: [1] }, false],
    ['5 pages', { text: 'short', page: 2, pages: [2, 3, 4, 5, 6] }, true],
  ])('a passage of %s: refused %s', (_name, selection, refused) => {
    expect(passageTooLarge(selection)).toBe(refused);
  });

  it.each([
    ['exactly the limit', 'q'.repeat(2000), true],
    ['one character more', 'q'.repeat(2001), false],
    ['the limit once trimmed', `  ${'q'.repeat(2000)}\n`, true],
    ['blank', ' \n ', false],
  ])('a question of %s', (_name, question, fits) => {
    expect(questionFits(question, 2000)).toBe(fits);
  });
});

describe('answers', () => {
  it('turns only the markers of existing citations into buttons, and not inside links or code', () => {
    const onCitation = vi.fn();
    render(
      <AiContentView
        text={'依据见 [2] 与 [12]，另见 [链接 [1]](https://example.org) 和 `[1]`。'}
        citationIds={new Set(['1', '2'])}
        onCitation={onCitation}
      />,
    );
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.getAttribute('aria-label'))).toEqual(['查看原文依据 2 / Source 2']);
    expect(document.body.textContent).toContain('[12]');
    fireEvent.click(buttons[0]!);
    expect(onCitation).toHaveBeenCalledWith('2');
  });

  it('keeps markup and script links of a model answer inert', () => {
    render(<AiContentView text={'<img src=x onerror=alert(1)> [点我](javascript:alert(1)) [1]'} citationIds={new Set(['1'])} onCitation={() => undefined} />);
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('a[href^="javascript"]')).toBeNull();
    expect(screen.getAllByRole('button')).toHaveLength(1);
  });

  const stopped = (content: string) => parseMessage({ role: 'assistant', status: 'stopped', content }) as ChatMessage;

  it.each([
    ['回答已停止', ''],
    ['Answer stopped.', ''],
    ['回答已停止。', ''],
    ['回答已停止，前半部分', '回答已停止，前半部分'],
  ])('a stopped answer saying %j shows %j', (content, shown) => {
    expect(shownContent(stopped(content))).toBe(shown);
  });

  it('copies the sources after the answer in the interface language', () => {
    const citations = [{ id: '1', page: 3, quote: '原句' }];
    expect(copiedText('答案 [1]', citations, 'zh')).toBe('答案 [1]\n\n原文依据\n[1] PDF 第3 页: 原句');
    expect(copiedText('answer [1]', citations, 'en')).toBe('answer [1]\n\nSources\n[1] PDF page 3: 原句');
    expect(copiedText('没有依据', [], 'zh')).toBe('没有依据');
  });
});

describe('polling', () => {
  it.each([
    [0, 3500],
    [1, 7000],
    [3, 14_000],
    [5, 20_000],
    [9, 20_000],
  ])('after %i failures waits %i ms', (failures, wait) => {
    expect(pollDelay(failures)).toBe(wait);
  });
});
