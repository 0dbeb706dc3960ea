// A stand-in for the service behind `serviceFetch`, for unit tests. Test files mock the request
// function and hand it here:
//
//   vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
//   const service = fakeService(vi.mocked(serviceFetch), { 'GET /api/auth/me': () => json(user) });
//
// Every request is recorded; a route answers by "METHOD /path" (query ignored), unknown routes get 404.

import type { Mock } from 'vitest';

export interface RecordedRequest {
  url: string;
  path: string;
  query: URLSearchParams;
  method: string;
  headers: Headers;
  /** The body as sent: parsed when it is JSON text, else as given (FormData, Blob, ...). */
  body: unknown;
  credentials: RequestCredentials | undefined;
  signal: AbortSignal | null;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

type FetchLike = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export interface FakeService {
  requests: RecordedRequest[];
  /** The recorded requests to one "METHOD /path". */
  to: (key: string) => RecordedRequest[];
  /** Adds or replaces a route. */
  route: (key: string, answer: Route) => void;
}

function parseBody(body: BodyInit | null | undefined): unknown {
  if (typeof body !== 'string') return body ?? null;
  try {
    return JSON.parse(body);
  } catch {
    return body;
  }
}

export function fakeService(mock: Mock<FetchLike>, routes: Record<string, Route> = {}): FakeService {
  const table = new Map(Object.entries(routes));
  const requests: RecordedRequest[] = [];
  mock.mockImplementation(async (input, init = {}) => {
    const url = new URL(String(input), 'http://localhost');
    const signal = init.signal ?? null;
    if (signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    const request: RecordedRequest = {
      url: String(input),
      path: url.pathname,
      query: url.searchParams,
      method: (init.method ?? 'GET').toUpperCase(),
      headers: new Headers(init.headers),
      body: parseBody(init.body),
      credentials: init.credentials,
      signal,
    };
    requests.push(request);
    const answer = table.get(`${request.method} ${request.path}`);
    return answer ? answer(request) : json({ detail: `no route for ${request.method} ${request.path}` }, 404);
  });
  return {
    requests,
    to: (key) => requests.filter((request) => `${request.method} ${request.path}` === key),
    route: (key, answer) => table.set(key, answer),
  };
}

export function json(value: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(value), {
    status,
    headers: { 'content-type': 'application/json', ...headers },
  });
}

/** A response whose body arrives in the given text chunks. */
export function chunked(chunks: string[], init: ResponseInit = {}): Response {
  const encoder = new TextEncoder();
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      controller.close();
    },
  });
  return new Response(stream, { headers: { 'content-type': 'text/event-stream' }, ...init });
}
