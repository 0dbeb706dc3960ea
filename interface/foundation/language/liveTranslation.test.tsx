import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storageKeys } from '../storage';
import { LanguageProvider, useLanguage } from './LanguageProvider';
import { LanguageSwitcher } from './LanguageSwitcher';
import { startLiveTranslation } from './liveTranslation';
import { translateText } from './translateText';

/** Lets the observer see and answer the page's changes (its callbacks run as microtasks). */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  document.body.innerHTML = '';
  localStorage.clear();
});

function mountPage(html: string): HTMLElement {
  const page = document.createElement('div');
  page.innerHTML = html;
  document.body.appendChild(page);
  return page;
}

const fixture = `
  <h1> 取消 </h1>
  <button title="完成" aria-label="关闭">重试</button>
  <input placeholder="搜索关键词">
  <img alt="红色" src="data:,">
  <p>这一句没有英文</p>
  <span class="paper-name">取消</span>
  <div class="summary-text"><p title="完成">重试</p></div>
  <code>取消</code>
  <p data-no-localize="">完成</p>
`;

describe('live translation of the page', () => {
  it('switches to English and back, restoring every text and attribute exactly', () => {
    const page = mountPage(fixture);
    const before = page.innerHTML;
    stop = startLiveTranslation(document, 'en');
    expect(page.querySelector('h1')?.textContent).toBe(' Cancel ');
    const button = page.querySelector('button');
    expect([button?.textContent, button?.title, button?.getAttribute('aria-label')]).toEqual(['Retry', 'Done', 'Close']);
    expect(page.querySelector('input')?.placeholder).toBe('Search keywords');
    expect(page.querySelector('img')?.alt).toBe('Red');
    expect(page.querySelectorAll('p')[0]?.textContent).toBe('这一句没有英文');
    stop();
    stop = startLiveTranslation(document, 'zh');
    expect(page.innerHTML).toBe(before);
  });

  it('never touches user content or code, in either direction', () => {
    const page = mountPage(fixture);
    stop = startLiveTranslation(document, 'en');
    expect(page.querySelector('.paper-name')?.textContent).toBe('取消');
    expect(page.querySelector('.summary-text')?.innerHTML).toBe('<p title="完成">重试</p>');
    expect(page.querySelector('code')?.textContent).toBe('取消');
    expect(page.querySelector('[data-no-localize]')?.textContent).toBe('完成');
    stop();
    stop = startLiveTranslation(document, 'zh');
    expect(page.querySelector('.paper-name')?.textContent).toBe('取消');
  });

  it('translates subtrees and attributes the page adds later, once each, without waking itself', async () => {
    const page = mountPage('<p>取消</p>');
    const translate = vi.fn(translateText);
    stop = startLiveTranslation(document, 'en', translate);
    translate.mockClear();
    const added = document.createElement('section');
    added.innerHTML = '<h2>完成</h2><a title="重试" class="paper-name">取消</a>';
    page.appendChild(added);
    await settle();
    expect(added.innerHTML).toBe('<h2>Done</h2><a title="重试" class="paper-name">取消</a>');
    // One call for the one unit: the observer's own write did not come back to it.
    expect(translate.mock.calls).toEqual([['完成']]);

    translate.mockClear();
    page.querySelector('p')?.setAttribute('title', '关闭');
    await settle();
    expect(page.querySelector('p')?.title).toBe('Close');
    expect(translate.mock.calls).toEqual([['关闭']]);
  });

  it('takes a text the page writes later as the new original, and keeps a non-Chinese one as it is', async () => {
    const page = mountPage('<p>取消</p><span>加载中…</span>');
    stop = startLiveTranslation(document, 'en');
    const [text, counter] = [page.querySelector('p')?.firstChild as Text, page.querySelector('span')?.firstChild as Text];
    text.data = '完成';
    counter.data = '42';
    await settle();
    expect([text.data, counter.data]).toEqual(['Done', '42']);
    stop();
    stop = startLiveTranslation(document, 'zh');
    expect([text.data, counter.data]).toEqual(['完成', '42']);
  });
});

function LanguageProbe() {
  const { language, t } = useLanguage();
  return (
    <p data-testid="probe" data-no-localize="">
      {language}:{t('完成')}
    </p>
  );
}

describe('LanguageProvider', () => {
  it('switches the page through the switcher, stores the choice and sets the root attributes', async () => {
    render(
      <LanguageProvider>
        <LanguageSwitcher />
        <LanguageProbe />
        <h1>取消</h1>
      </LanguageProvider>,
    );
    expect(screen.getByTestId('probe').textContent).toBe('zh:完成');
    await act(async () => screen.getByRole('button', { name: 'English' }).click());
    expect(screen.getByTestId('probe').textContent).toBe('en:Done');
    expect(screen.getByRole('heading').textContent).toBe('Cancel');
    expect(localStorage.getItem(storageKeys.language)).toBe('en');
    expect([document.documentElement.lang, document.documentElement.dataset.language]).toEqual(['en', 'en']);
    expect(screen.getByRole('group', { name: 'Switch website language' })).toBeTruthy();

    await act(async () => screen.getByRole('button', { name: '中文' }).click());
    expect(screen.getByRole('heading').textContent).toBe('取消');
    expect(document.documentElement.lang).toBe('zh-CN');
  });

  it('names the missing provider when used outside it', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<LanguageProbe />)).toThrow('useLanguage must be used inside LanguageProvider');
  });
});
