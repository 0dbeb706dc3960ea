import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { storeAccessToken } from '../../foundation/session/tokenStore';
import { type ChatSelection, WorkspaceContext, type WorkspaceContextValue } from '../../library/workspace/context';
import { PaperChatPanel } from './PaperChatPanel';

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
vi.mock('../../foundation/session', () => ({ useAuth: () => ({ user: { id: 1, email: 'lin@example.org', full_name: '' } }) }));
vi.mock('../../foundation/language', async (original) => ({
  ...(await original<object>()),
  useLanguage: () => ({ language: 'zh' }),
}));

const base = '/api/papers/5/chat/conversations';
const conversation = { id: '3', title: '方法', updated_at: '2026-12-18T10:00:00Z' };
const question = { id: '40', role: 'user', content: '为什么？', status: 'complete', request_id: 'r1', selection: null };
const answer = (status: string, content = '') => ({ id: '41', role: 'assistant', content, status, request_id: 'r1', citations: [] });

/** An event stream that stays open until the request is aborted. */
function openStream(signal: AbortSignal | null): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(new TextEncoder().encode('data: {"type":"status","message":"检索中"}\n\n'));
      signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
    },
  });
  return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
}

let handOff: (selection: ChatSelection) => void = () => undefined;

function Harness({ setCitationTarget = vi.fn() }: { setCitationTarget?: WorkspaceContextValue['setCitationTarget'] }) {
  const [chatSelection, setChatSelection] = useState<ChatSelection | null>(null);
  handOff = setChatSelection;
  const value = {
    studyTab: 'chat',
    chatSelection,
    setChatSelection,
    setCitationTarget,
    usage: null,
    refreshUsage: vi.fn(),
  } as unknown as WorkspaceContextValue;
  return (
    <WorkspaceContext.Provider value={value}>
      <PaperChatPanel paperId={5} />
    </WorkspaceContext.Provider>
  );
}

function serve(routes: Parameters<typeof fakeService>[1] = {}): FakeService {
  return fakeService(vi.mocked(serviceFetch), {
    'GET /api/paper-chat/config': () => json({ enabled: true, available: true, max_question_chars: 10, reason: '' }),
    [`GET ${base}`]: () => json([]),
    ...routes,
  });
}

const field = () => screen.getByRole('textbox', { name: '提问' });
const sendButton = () => screen.getByRole('button', { name: '发送' });

beforeEach(() => storeAccessToken('t1'));
afterEach(() => {
  storeAccessToken(null);
  vi.clearAllMocks();
});

describe('PaperChatPanel', () => {
  it('allows a question of exactly the limit, and refuses a passage on 5 pages', async () => {
    serve();
    render(<Harness />);
    await screen.findByText('抓住核心发现');
    fireEvent.change(field(), { target: { value: '1234567890' } });
    expect(sendButton()).toHaveProperty('disabled', false);
    fireEvent.change(field(), { target: { value: '12345678901' } });
    expect(sendButton()).toHaveProperty('disabled', true);
    expect(screen.getByText('11 / 10')).toBeTruthy();

    fireEvent.change(field(), { target: { value: '解释' } });
    act(() => handOff({ id: 's1', paperId: 5, text: '五页的选区', page: 2, pages: [2, 3, 4, 5, 6], rects: [] }));
    expect(await screen.findByText('请将选区缩小至 4 页、12,000 个字符以内。')).toBeTruthy();
    expect(screen.getByText('第 2 页')).toBeTruthy();
    expect(sendButton()).toHaveProperty('disabled', true);
  });

  it('stops a question before its conversation exists without asking the service to cancel', async () => {
    let created: (response: Response) => void = () => undefined;
    const service = serve({ [`POST ${base}`]: () => new Promise<Response>((resolve) => (created = resolve)) });
    render(<Harness />);
    fireEvent.click(await screen.findByText('抓住核心发现'));
    expect(field()).toHaveProperty('value', '这篇论文最重要的科学发现是什么？请结合原文证据解释。');
    fireEvent.change(field(), { target: { value: '核心发现？' } });
    fireEvent.click(sendButton());
    fireEvent.click(await screen.findByRole('button', { name: '停止' }));
    expect(await screen.findByText('回答已停止，可重新提问。')).toBeTruthy();
    await act(async () => created(json(conversation, 201)));
    expect(service.requests.filter((request) => request.path.endsWith('/cancel'))).toEqual([]);
    expect(service.to(`POST ${base}/3/messages`)).toEqual([]);
    expect(screen.getByRole('button', { name: '发送' })).toBeTruthy();
  });

  it('picks up an answer left pending by polling, and refuses to delete the conversation meanwhile', async () => {
    let pending = true;
    const service = serve({
      [`GET ${base}`]: () => json([conversation]),
      [`GET ${base}/3`]: () => json({ conversation, messages: [question, pending ? answer('pending') : answer('complete', '答案')] }),
    });
    render(<Harness />);
    expect(await screen.findByText('正在核对文章依据…')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '本文对话记录' }));
    const drawer = screen.getByRole('dialog', { name: '本文对话' });
    fireEvent.click(within(drawer).getByRole('button', { name: '删除对话：方法' }));
    expect(await within(drawer).findByText('回答仍在进行，请先停止回答，或等待完成后再删除。')).toBeTruthy();
    expect(service.to(`DELETE ${base}/3`)).toEqual([]);
    fireEvent.keyDown(drawer, { key: 'Escape' });

    pending = false;
    expect(await screen.findByText('答案', {}, { timeout: 6000 })).toBeTruthy();
    expect(screen.getByText('基于本文')).toBeTruthy();
  }, 10_000);

  it('shows a streamed answer, its citation leads to the page and quote, and a deleted open conversation empties the panel', { timeout: 20_000 }, async () => {
    const setCitationTarget = vi.fn();
    const final = {
      ...answer('complete', '发现 [1]。'),
      citations: [{ id: '1', page: 3, quote: '原文句子', section: '2 方法' }],
      suggestions: ['还有什么？'],
    };
    let stored: object[] = [];
    const service = serve({
      [`GET ${base}`]: () => json(stored),
      [`POST ${base}`]: () => {
        stored = [conversation];
        return json(conversation, 201);
      },
      [`POST ${base}/3/messages`]: () =>
        new Response(`data: {"type":"status","message":"检索中"}\n\ndata: ${JSON.stringify({ type: 'done', message: final })}\n\n`),
      [`DELETE ${base}/3`]: () => {
        stored = [];
        return new Response(null, { status: 204 });
      },
    });
    render(<Harness setCitationTarget={setCitationTarget} />);
    await screen.findByText('抓住核心发现');
    act(() => handOff({ id: 's2', paperId: 5, text: '选中的话', page: 3, pages: [3], rects: [] }));
    fireEvent.change(field(), { target: { value: '这句？' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    fireEvent.click(await screen.findByRole('button', { name: '查看原文依据 1 / Source 1' }));
    expect(setCitationTarget).toHaveBeenCalledWith(expect.objectContaining({ paperId: 5, page: 3, quote: '原文句子' }));
    expect(screen.getByRole('button', { name: '还有什么？' })).toBeTruthy();
    const [sent] = service.to(`POST ${base}/3/messages`);
    expect(sent!.body).toMatchObject({ message: '这句？', selection: { text: '选中的话', page: 3, pages: [3] }, language: 'zh' });
    expect(service.to(`POST ${base}`)[0]!.body).toEqual({ title: '这句？' });

    fireEvent.click(screen.getByRole('button', { name: '本文对话记录' }));
    fireEvent.click(await screen.findByRole('button', { name: '删除对话：方法' }));
    fireEvent.click(await screen.findByRole('button', { name: '删除对话' }));
    await waitFor(() => expect(service.to(`DELETE ${base}/3`)).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(await screen.findByText('抓住核心发现')).toBeTruthy();
  });

  it('sends nothing while the answer of a question still streams, and abandons it on close', async () => {
    const service = serve({
      [`GET ${base}`]: () => json([conversation]),
      [`GET ${base}/3`]: () => json({ conversation, messages: [] }),
      [`POST ${base}/3/messages`]: (request) => openStream(request.signal),
      [`POST ${base}/3/cancel`]: () => new Response(null, { status: 204 }),
    });
    const { unmount } = render(<Harness />);
    await screen.findByText('抓住核心发现');
    fireEvent.change(field(), { target: { value: '问题' } });
    fireEvent.click(sendButton());
    expect(await screen.findByText('检索中')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '发送' })).toBeNull();
    unmount();
    await waitFor(() => expect(service.to(`POST ${base}/3/cancel`)).toHaveLength(1));
    expect(service.to(`POST ${base}/3/cancel`)[0]!.body).toEqual({ request_id: (service.to(`POST ${base}/3/messages`)[0]!.body as { request_id: string }).request_id });
  });
});
