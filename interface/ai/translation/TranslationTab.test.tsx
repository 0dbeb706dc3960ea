import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../foundation/api/testing/fakeService';
import { LanguageProvider } from '../../foundation/language';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { type Snippet, WorkspaceContext, type WorkspaceContextValue } from '../../library/workspace/context';
import { AiContentView } from '../content/AiContentView';
import { TranslationTab } from './TranslationTab';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

const manifest = {
  version: 2,
  layout_version: 10,
  warnings: ['第 3 页的表格区域已按原排版保留，表内内容未翻译。'],
  stats: { preserved_from_page: 4 },
  blocks: [
    { id: 'b1', type: 'heading', role: 'article_title', text: '深度学习综述' },
    { id: 'b2', type: 'text', role: 'authors', text: 'A. Author' },
    { id: 'b3', type: 'text', role: 'body', text: '正文**段落**。' },
    { id: 'b4', type: 'text', role: 'figure', asset: 'fig 1.png', figure_label: 'Figure 1', source_page: 2, width: 400, height: 200 },
    { id: 'b5', type: 'text', role: 'caption', caption_for: 'Figure 1', text: '图 1：模型结构' },
    { id: 'b6', type: 'heading', role: 'references', level: 1, text: '参考文献', source_text: 'References' },
  ],
};

function Harness({ workspace, snippet = null }: { workspace: Partial<WorkspaceContextValue>; snippet?: Snippet | null }) {
  const [assist, setAssist] = useState(false);
  const value = {
    refreshUsage: vi.fn(),
    bumpData: vi.fn(),
    reloadGroups: vi.fn(async () => []),
    setCitationTarget: vi.fn(),
    snippet,
    translationAssistEnabled: assist,
    setTranslationAssistEnabled: setAssist,
    ...workspace,
  } as unknown as WorkspaceContextValue;
  return (
    <LanguageProvider>
      <WorkspaceContext.Provider value={value}>
        <TranslationTab paperId={9} mode="ai" summaryGenerating={false} />
      </WorkspaceContext.Provider>
    </LanguageProvider>
  );
}

beforeAll(() => {
  URL.createObjectURL = vi.fn(() => 'blob:figure');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
});

describe('TranslationTab', () => {
  it('starts a job, follows its stages and shows the finished document with its figure', async () => {
    let status: unknown = { active_job: null, last_ready: null, latest_job: null };
    const service = fakeService(vi.mocked(serviceFetch), {
      'GET /api/papers/9/translation-document': () => json(status),
      'POST /api/papers/9/translation-document': () => {
        status = { active_job: { id: 3, mode: 'ai', status: 'processing', stage: 'translating', current: 1, total: 4 }, last_ready: null, latest_job: null };
        return json({ id: 3, mode: 'ai', status: 'queued', stage: 'queued', current: 0, total: 0 });
      },
      'GET /api/papers/9/translation-document/jobs/3': () => json({ id: 3, mode: 'ai', status: 'ready', manifest }),
      'GET /api/papers/9/translation-document/jobs/3/assets/fig%201.png': () => new Response('png', { headers: { 'content-type': 'image/png' } }),
    });
    const workspace = { refreshUsage: vi.fn(), bumpData: vi.fn(), reloadGroups: vi.fn(async () => []), setCitationTarget: vi.fn() };
    render(<Harness workspace={workspace} />);

    await screen.findByText('把全文整理成舒适的图文译文');
    fireEvent.click(screen.getByRole('button', { name: '翻译全文' }));
    expect(await screen.findByText('正在翻译正文')).toBeTruthy();
    expect(screen.getByText('25%')).toBeTruthy();
    expect(screen.getByRole('button', { name: '停止翻译' })).toBeTruthy();
    expect(service.to('POST /api/papers/9/translation-document')[0]?.body).toEqual({ mode: 'ai' });

    status = { active_job: null, last_ready: { id: 3, mode: 'ai', status: 'ready' }, latest_job: { id: 3, mode: 'ai', status: 'ready' } };
    await screen.findByText('深度学习综述', {}, { timeout: 4000 });
    expect(workspace.refreshUsage).toHaveBeenCalledTimes(1);
    expect(workspace.bumpData).toHaveBeenCalledTimes(1);
    expect(workspace.reloadGroups).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: '重新翻译' })).toBeTruthy();
    expect(screen.queryByText('A. Author')).toBeNull();
    expect(screen.getByText('文末参考文献（原文）')).toBeTruthy();
    expect(screen.getByText('References')).toBeTruthy();
    expect(screen.getAllByText('图 1：模型结构')).toHaveLength(1);

    fireEvent.click(await screen.findByRole('button', { name: '查看原图: Figure 1' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('原文第 2 页')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '放大' }));
    expect(within(dialog).getByText('150%')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '回到原文' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(workspace.setCitationTarget).toHaveBeenLastCalledWith(expect.objectContaining({ paperId: 9, page: 2 }));

    fireEvent.click(screen.getByRole('button', { name: '查看原文参考文献' }));
    expect(workspace.setCitationTarget).toHaveBeenLastCalledWith(expect.objectContaining({ page: 4, id: expect.stringMatching(/^translation-9-4-\d+$/) }));
  }, 10000);

  it('keeps the earlier translation readable when a second job is stopped', async () => {
    const ready = { id: 3, mode: 'ai', status: 'ready', manifest };
    let status: unknown = { active_job: { id: 4, mode: 'ai', status: 'processing', stage: 'layout', total: 0 }, last_ready: ready, latest_job: { id: 4, mode: 'ai', status: 'processing' } };
    fakeService(vi.mocked(serviceFetch), {
      'GET /api/papers/9/translation-document': () => json(status),
      'POST /api/papers/9/translation-document/jobs/4/cancel': () => {
        status = { active_job: null, last_ready: ready, latest_job: { id: 4, mode: 'ai', status: 'cancelled', resume_available: true } };
        return json({ id: 4, mode: 'ai', status: 'cancelled' });
      },
      'GET /api/papers/9/translation-document/jobs/3/assets/fig%201.png': () => new Response('png', { headers: { 'content-type': 'image/png' } }),
    });
    render(<Harness workspace={{}} />);
    await screen.findByText('深度学习综述');
    expect(screen.getByText('整理图文排版')).toBeTruthy();
    expect(screen.getByRole('progressbar', { name: '当前阶段进度' }).getAttribute('aria-valuenow')).toBeNull();
    expect(screen.getByText('完成后自动更新下方译文，当前版本仍可阅读。')).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: '停止翻译' })));
    await screen.findByText('本次翻译已停止，可点击上方按钮重新翻译。');
    expect(screen.getByText('已完成的有效段落已保存，再次翻译时会自动复用。')).toBeTruthy();
    expect(screen.getByText('上次完整译文已保留。')).toBeTruthy();
    expect(screen.getByText('深度学习综述')).toBeTruthy();
    expect(screen.getByText('原文排版说明 · 1')).toBeTruthy();
  });

  it('translates a handed-over passage once and shows a failed status read with a retry', async () => {
    const service = fakeService(vi.mocked(serviceFetch), {
      'GET /api/papers/9/translation-document': () => json({ detail: '服务暂不可用' }, 503),
      'POST /api/translate-text': () => json({ mode: 'machine', text: '神经网络' }),
    });
    const snippet = { id: 101, text: 'neural network' };
    const { rerender } = render(<Harness workspace={{}} snippet={snippet} />);
    expect(await screen.findByText('神经网络')).toBeTruthy();
    expect(screen.getByText('机器翻译')).toBeTruthy();
    rerender(<Harness workspace={{}} snippet={{ ...snippet }} />);
    fireEvent.click(screen.getByRole('button', { name: '上下' }));
    expect(localStorage.getItem('vmr.translationLayout')).toBe('stack');
    expect(service.to('POST /api/translate-text')).toHaveLength(1);
    expect(service.to('POST /api/translate-text')[0]?.body).toEqual({ text: 'neural network', mode: 'machine' });

    expect(await screen.findByText('服务暂不可用')).toBeTruthy();
    expect(screen.getByRole('button', { name: '重试' })).toBeTruthy();
    expect((screen.getByRole('button', { name: '翻译全文' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('translation Markdown', () => {
  it('gives every rendered text footnote anchors of its own', () => {
    const text = 'Claim[^1].\n\n[^1]: Source.';
    const { container } = render(
      <>
        <AiContentView text={text} flavour="translation" />
        <AiContentView text={text} flavour="translation" />
      </>,
    );
    const sections = [...container.querySelectorAll('section[data-footnotes]')].map((section) => section.id);
    expect(sections).toHaveLength(2);
    expect(new Set(sections).size).toBe(2);
    for (const id of sections) {
      const prefix = id.replace(/notes$/, '');
      expect(id).toMatch(/^translation-\d+-notes$/);
      const section = container.querySelector(`#${id}`) as HTMLElement;
      const note = section.querySelector('li') as HTMLElement;
      expect(note.id.startsWith(prefix)).toBe(true);
    }
    const refs = [...container.querySelectorAll('a[data-footnote-ref]')].map((link) => link.getAttribute('href'));
    expect(new Set(refs).size).toBe(2);
  });
});
