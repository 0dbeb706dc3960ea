import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceFetch } from '../platform/serviceFetch';
import { storeAccessToken } from '../session/tokenStore';
import { EventStreamSplitter, readEvents } from './eventStream';
import { paperChatApi } from './paperChat';
import { streamReview, streamSummary } from './streams';
import { chunked, fakeService, json } from './testing/fakeService';
import { jsonPost } from './request';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken('t1');
});

afterEach(() => storeAccessToken(null));

/** Every way of cutting `text` into two chunks, plus one chunk per character. */
function cuts(text: string): string[][] {
  const ways = [[text], [...text]];
  for (let at = 1; at < text.length; at += 1) ways.push([text.slice(0, at), text.slice(at)]);
  return ways;
}

async function payloads(chunks: string[]): Promise<string[]> {
  const seen: string[] = [];
  await readEvents(chunked(chunks).body!, (data) => seen.push(data));
  return seen;
}

describe('event framing', () => {
  const expected = ['{"type":"status","message":"读取中"}', '{"type":"delta","content":"第一段\\n"}', 'line one\nline two'];

  it.each([
    ['LF separators', 'data: {"type":"status","message":"读取中"}\n\ndata:{"type":"delta","content":"第一段\\n"}\n\ndata: line one\ndata:   line two\n\n'],
    ['CRLF separators', 'data: {"type":"status","message":"读取中"}\r\n\r\ndata:{"type":"delta","content":"第一段\\n"}\r\n\r\ndata: line one\r\ndata:   line two\r\n\r\n'],
    ['a last event without its blank line', 'data: {"type":"status","message":"读取中"}\n\ndata:{"type":"delta","content":"第一段\\n"}\n\ndata: line one\ndata: line two'],
  ])('reads the same events however the network cuts them (%s)', async (_name, text) => {
    for (const chunks of cuts(text)) expect(await payloads(chunks)).toEqual(expected);
  });

  it('keeps a multi-byte character that straddles two chunks', async () => {
    const bytes = new TextEncoder().encode('data: 中文\n\n');
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, 7)); // cuts "中" after its first byte
        controller.enqueue(bytes.slice(7));
        controller.close();
      },
    });
    const seen: string[] = [];
    await readEvents(stream, (data) => seen.push(data));
    expect(seen).toEqual(['中文']);
  });

  it('ignores events without data and comment lines', () => {
    const splitter = new EventStreamSplitter();
    expect(splitter.push(': keep-alive\n\nevent: ping\n\nid: 3\ndata: x\n\n')).toEqual(['x']);
    expect(splitter.finish()).toEqual([]);
  });
});

const summaryEvents = [
  'data: {"type":"status","message":"正在读取论文"}\n\n',
  'data: {"type":"delta","content":"摘要"}\n\n',
  'data: {"type":"delta","content":"正文"}\n\n',
];

function summarize() {
  const statuses: string[] = [];
  const deltas: string[] = [];
  const result = streamSummary('/api/papers/7/summarize/stream', jsonPost({ model: 'm' }), {
    onStatus: (message) => statuses.push(message),
    onDelta: (content) => deltas.push(content),
  });
  return { result, statuses, deltas };
}

describe('streamSummary', () => {
  it('reports progress and gives the summary of the complete event', async () => {
    fakeService(fetchMock, {
      'POST /api/papers/7/summarize/stream': () =>
        chunked([...summaryEvents, 'data: {"type":"complete","summary":{"id":3}}']),
    });
    const { result, statuses, deltas } = summarize();
    await expect(result).resolves.toEqual({ id: 3 });
    expect(statuses).toEqual(['正在读取论文']);
    expect(deltas).toEqual(['摘要', '正文']);
  });

  it.each<[string, string[], string]>([
    ['ends without a complete event, even after deltas', summaryEvents, '生成连接已结束，但未收到完整结果'],
    ['reports an error event', [...summaryEvents, 'data: {"type":"error","message":"额度不足"}\n\n'], '额度不足'],
    ['reports an error event without a message', ['data: {"type":"error"}\n\n'], '生成总结失败'],
  ])('fails when the stream %s', async (_name, events, message) => {
    fakeService(fetchMock, { 'POST /api/papers/7/summarize/stream': () => chunked(events) });
    await expect(summarize().result).rejects.toThrow(new Error(message));
  });

  it('turns a broken connection into the network message', async () => {
    const encoder = new TextEncoder();
    fakeService(fetchMock, {
      'POST /api/papers/7/summarize/stream': () =>
        new Response(
          new ReadableStream<Uint8Array>({
            pull(controller) {
              controller.enqueue(encoder.encode(summaryEvents[0]!));
              controller.error(new TypeError('network error'));
            },
          }),
        ),
    });
    await expect(summarize().result).rejects.toThrow(
      '生成连接被网络中断。服务器可能仍在处理中，请稍候刷新查看，勿连续重复提交。',
    );
  });

  it('takes the message of a refused start from its detail', async () => {
    fakeService(fetchMock, { 'POST /api/papers/7/summarize/stream': () => json({ detail: '本周额度已用完' }, 402) });
    await expect(summarize().result).rejects.toThrow(new Error('本周额度已用完'));
  });
});

describe('streamReview', () => {
  it('posts the manuscript with the CSRF header on the web and gives the review', async () => {
    const service = fakeService(fetchMock, {
      'POST /api/review/run/stream': () =>
        chunked(['data: {"type":"progress"}\r\n\r\n', 'data: {"type":"complete","review":{"rewrite":"r"}}\r\n\r\n']),
    });
    await expect(streamReview('polish', '正文', 'zh')).resolves.toEqual({ rewrite: 'r' });
    const [request] = service.requests;
    expect(request!.body).toEqual({ action: 'polish', text: '正文', interface_language: 'zh' });
    expect(request!.headers.get('x-csrf-protection')).toBe('1');
    expect(request!.headers.get('authorization')).toBe('Bearer t1');
  });

  it('fails with its own texts', async () => {
    fakeService(fetchMock, { 'POST /api/review/run/stream': () => chunked(['data: {"type":"error"}']) });
    await expect(streamReview('grammar', 'x', 'en')).rejects.toThrow(new Error('论文审校失败，请稍后重试'));
  });
});

describe('paper chat answers', () => {
  const path = 'POST /api/papers/4/chat/conversations/c%2F1/messages';
  const done = (message: object) => `data: ${JSON.stringify({ type: 'done', message })}\n\n`;
  const ask = () =>
    paperChatApi.send(4, 'c/1', { message: '为什么？', request_id: 'r1', language: 'zh' }, { onStatus: () => undefined });

  it.each<[string, string[], { value?: unknown; error?: string }]>([
    [
      'a final answer wins over an error event',
      ['data: {"type":"error","message":"x"}\n\n', done({ role: 'assistant', status: 'complete', content: 'a' }), 'data: [DONE]\n\n'],
      { value: { role: 'assistant', status: 'complete', content: 'a' } },
    ],
    ['a pending answer is not final', [done({ role: 'assistant', status: 'pending' })], { error: '回答尚未完成，请稍后查看当前对话。' }],
    ['an error event without text', ['data: {"type":"error"}\n\n'], { error: '回答生成失败，请重试。' }],
    ['an end without anything', ['data: {"type":"status","message":"正在定位"}\n\n'], { error: '回答连接已中断。请刷新当前对话查看结果。' }],
  ])('%s', async (_name, events, outcome) => {
    const service = fakeService(fetchMock, { [path]: () => chunked(events) });
    if (outcome.error) await expect(ask()).rejects.toThrow(new Error(outcome.error));
    else await expect(ask()).resolves.toEqual(outcome.value);
    expect(service.requests[0]!.headers.get('accept')).toBe('text/event-stream');
  });

  it.each<[string, () => Response, string]>([
    ['an answer without a body', () => new Response(null, { status: 200 }), '当前客户端无法接收回答，请升级客户端后重试。'],
    [
      'an unfinished event over 2,000,000 characters',
      () => chunked(['data: {"type":"status","message":"x"}\n\n', `data: ${'a'.repeat(1_000_000)}`, 'b'.repeat(1_000_001)]),
      '回答数据异常，请重新打开当前对话。',
    ],
  ])('fails on %s', async (_name, answer, message) => {
    fakeService(fetchMock, { [path]: answer });
    await expect(ask()).rejects.toThrow(new Error(message));
  });

  it('takes an unfinished event of exactly 2,000,000 characters', async () => {
    const frame = (content: string) => `data: ${JSON.stringify({ type: 'done', message: { role: 'assistant', status: 'complete', content } })}`;
    const message = { role: 'assistant', status: 'complete', content: 'c'.repeat(2_000_000 - frame('').length) };
    const event = frame(message.content);
    expect(event).toHaveLength(2_000_000);
    fakeService(fetchMock, { [path]: () => chunked([event, '\n\n']) });
    await expect(ask()).resolves.toEqual(message);
  });

  it('shows only a text detail of a refusal', async () => {
    fakeService(fetchMock, { [path]: () => json({ detail: [{ msg: 'bad' }] }, 422) });
    await expect(ask()).rejects.toThrow(new Error('请求失败 (422)'));
  });

  it('ends as aborted when cancelled mid-answer', async () => {
    const controller = new AbortController();
    fakeService(fetchMock, {
      [path]: () =>
        new Response(
          new ReadableStream<Uint8Array>({
            start(stream) {
              stream.enqueue(new TextEncoder().encode('data: {"type":"status","message":"正在定位"}\n\n'));
            },
          }),
        ),
    });
    const answer = paperChatApi.send(4, 'c/1', { message: 'q', request_id: 'r', language: 'zh' }, {
      signal: controller.signal,
      onStatus: () => controller.abort(),
    });
    await expect(answer).rejects.toMatchObject({ name: 'AbortError' });
  });
});
