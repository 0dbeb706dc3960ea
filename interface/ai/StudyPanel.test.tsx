import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceFetch } from '../foundation/platform/serviceFetch';
import { fakeService } from '../foundation/api/testing/fakeService';
import { type StudyTab, WorkspaceContext, type WorkspaceContextValue } from '../library/workspace/context';
import { StudyPanel } from './StudyPanel';

vi.mock('../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
vi.mock('../foundation/session', () => ({ useAuth: () => ({ user: { id: 1, preferred_model: 'blind' } }) }));
vi.mock('../foundation/language', async (original) => ({ ...(await original<object>()), useLanguage: () => ({ language: 'zh' }) }));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

const modes = [
  { key: 'academic_summary', title: '学术总结', description: '' },
  { key: 'figure_summary', title: 'Figure总结', description: '' },
];

/** An event stream that sends `frames` and then stays open until the request is aborted. */
function openStream(frames: object[], signal: AbortSignal | null): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const frame of frames) controller.enqueue(new TextEncoder().encode(`data: ${JSON.stringify(frame)}\n\n`));
      signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
    },
  });
  return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
}

function Harness({ generating }: { generating: (id: number, busy: boolean) => void }) {
  const [studyTab, setStudyTab] = useState<StudyTab>('summary');
  const value = {
    studyTab,
    setStudyTab,
    bumpData: vi.fn(),
    refreshUsage: vi.fn(),
    reloadGroups: vi.fn(async () => []),
    setPaperGenerating: generating,
  } as unknown as WorkspaceContextValue;
  return (
    <WorkspaceContext.Provider value={value}>
      <StudyPanel paperId={5} />
    </WorkspaceContext.Provider>
  );
}

afterEach(() => vi.clearAllMocks());

describe('StudyPanel', () => {
  it('keeps the streamed text when a run is stopped, and releases the leave guard', async () => {
    fakeService(vi.mocked(serviceFetch), {
      'GET /api/models': () => json([{ model: 'blind', supports_vision: false }]),
      'GET /api/summary-modes': () => json(modes),
      'GET /api/papers/5': () => json({ id: 5, filename: 'a.pdf', has_summary: false, summary_id: null }),
      'POST /api/papers/5/summarize/stream': (request) =>
        openStream(
          [
            { type: 'status', message: '正在阅读全文' },
            { type: 'delta', content: '**1. 背景**\n\n保留的句子。' },
          ],
          request.signal,
        ),
    });
    const generating = vi.fn();
    render(<Harness generating={generating} />);

    // Without a vision model the figure mode cannot run; the others can.
    const figure = await screen.findByRole('tab', { name: /^Figure总结，暂不可用。/ });
    expect((figure as HTMLButtonElement).disabled).toBe(true);

    const start = await screen.findByRole('button', { name: '开始总结' });
    await waitFor(() => expect((start as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(start);
    await screen.findByText('正在阅读全文', { selector: '.ai-result-progress span' });
    expect(generating).toHaveBeenLastCalledWith(5, true);
    // While generating, the partial text is not rendered.
    expect(screen.queryByText('保留的句子。')).toBeNull();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: '终止' })));
    const result = document.querySelector('.ai-result') as HTMLElement;
    await within(result).findByText('保留的句子。');
    expect(within(result).getByText('已终止')).toBeTruthy();
    expect(within(result).getByText('已终止，当前生成内容已保留')).toBeTruthy();
    expect(within(result).getByRole('heading', { name: '1 背景' })).toBeTruthy();
    expect(generating).toHaveBeenLastCalledWith(5, false);
    expect(screen.getByRole('button', { name: '开始总结' })).toBeTruthy();
  });

  it('fails a stream that ends without a result with the connection message', async () => {
    fakeService(vi.mocked(serviceFetch), {
      'GET /api/models': () => json([{ model: 'blind', supports_vision: false }]),
      'GET /api/summary-modes': () => json(modes),
      'GET /api/papers/5': () => json({ id: 5, filename: 'a.pdf', has_summary: false, summary_id: null }),
      'POST /api/papers/5/summarize/stream': () =>
        new Response('data: {"type":"delta","content":"x"}\n\n', { headers: { 'Content-Type': 'text/event-stream' } }),
    });
    render(<Harness generating={vi.fn()} />);
    const start = await screen.findByRole('button', { name: '开始总结' });
    await waitFor(() => expect((start as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(start);
    expect(await screen.findByText('生成连接已结束，但未收到完整结果')).toBeTruthy();
  });
});
