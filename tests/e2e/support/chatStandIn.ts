// An OpenAI-compatible chat-completions server on loopback for the end-to-end tests, so that the local
// service's AI features run against the real protocol without an outside provider. It "translates" the
// last user message mechanically: in an English text every Latin word becomes Chinese characters (about
// one per five letters), in a Chinese text every Chinese character becomes a Latin word; numbers,
// punctuation, Markdown marks and $…$ math stay as they are. Answers stream as server-sent events when
// asked to, with a usage record at the end.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ChatStandIn {
  /** The base address to give the service, ending in /v1. */
  url: string;
  /** Milliseconds each answer waits before it starts; lets a test stop a job half-way. */
  delayMs: number;
  /** Chat requests served so far. */
  requests: number;
  close: () => Promise<void>;
}

const cjk = /[\u3400-\u9fff]/g;

/** The mechanical "translation" described above. */
export function standInTranslation(source: string): string {
  const chinese = (source.match(cjk)?.length ?? 0) * 2 > (source.match(/[A-Za-z]/g)?.length ?? 0);
  return source
    .split(/(\$[^$]*\$)/)
    .map((part, index) => {
      if (index % 2 === 1) return part;
      if (chinese) return part.replace(cjk, 'tr ');
      return part.replace(/[A-Za-z]+/g, (word) => '译'.repeat(Math.ceil(word.length / 5)));
    })
    .join('');
}

async function readJson(request: IncomingMessage): Promise<Record<string, unknown>> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  const parsed: unknown = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}');
  return typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
}

function lastUserText(body: Record<string, unknown>): string {
  const messages = Array.isArray(body.messages) ? (body.messages as { role?: unknown; content?: unknown }[]) : [];
  const user = messages.filter((message) => message.role === 'user').at(-1);
  return typeof user?.content === 'string' ? user.content : '';
}

const usage = { prompt_tokens: 120, completion_tokens: 80, total_tokens: 200 };

function answer(response: ServerResponse, body: Record<string, unknown>, text: string): void {
  if (body.stream !== true) {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ choices: [{ index: 0, message: { role: 'assistant', content: text }, finish_reason: 'stop' }], usage }));
    return;
  }
  response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  const send = (value: unknown) => response.write(`data: ${JSON.stringify(value)}\n\n`);
  const middle = Math.ceil(text.length / 2);
  for (const piece of [text.slice(0, middle), text.slice(middle)]) {
    send({ choices: [{ index: 0, delta: { content: piece }, finish_reason: null }] });
  }
  send({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
  send({ choices: [], usage });
  response.end('data: [DONE]\n\n');
}

export async function startChatStandIn(): Promise<ChatStandIn> {
  const standIn: ChatStandIn = { url: '', delayMs: 0, requests: 0, close: async () => undefined };
  const server = createServer((request, response) => {
    if (request.method !== 'POST' || !request.url?.endsWith('/chat/completions')) {
      response.writeHead(404, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ error: { message: 'not found' } }));
      return;
    }
    standIn.requests += 1;
    readJson(request)
      .then(async (body) => {
        if (standIn.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, standIn.delayMs));
        if (!response.destroyed) answer(response, body, standInTranslation(lastUserText(body)));
      })
      .catch(() => {
        response.writeHead(400, { 'content-type': 'application/json' });
        response.end(JSON.stringify({ error: { message: 'bad request' } }));
      });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  standIn.url = `http://127.0.0.1:${port}/v1`;
  standIn.close = () =>
    new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    });
  return standIn;
}
