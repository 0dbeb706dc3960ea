// @vitest-environment node
// (Node's own Request/FormData/Blob: jsdom replaces FormData and Blob with versions that Request cannot encode.)
import { afterEach, describe, expect, it } from 'vitest';
import { decodeBase64, encodeBase64 } from './base64';
import { hostFetch, requestCancelledMessage } from './hostFetch';
import { deferred, installFakeHost, type FakeHost, type HostCall } from './testing/fakeHost';

const url = 'https://service.test/api/papers';
const encoder = new TextEncoder();
const decoder = new TextDecoder();

interface HttpScript {
  status?: number;
  statusText?: string;
  finalUrl?: string;
  headers?: [string, string][];
  chunks?: string[];
  /** Index of the body read that fails. */
  failReadAt?: number;
  /** Answer of fetch_send, when the test wants to hold or shape it. */
  send?: () => unknown;
  onCreate?: () => void;
}

let host: FakeHost | undefined;

afterEach(() => host?.uninstall());

/** A host whose HTTP facility answers with one scripted response. */
function scriptedHost(script: HttpScript = {}): FakeHost {
  const chunks = script.chunks ?? [];
  let reads = 0;
  host = installFakeHost((call: HostCall) => {
    switch (call.op) {
      case 'fetch':
        script.onCreate?.();
        return { rid: 7 };
      case 'fetch_send':
        return script.send
          ? script.send()
          : {
              status: script.status ?? 200,
              statusText: script.statusText ?? 'OK',
              url: script.finalUrl ?? url,
              headers: script.headers ?? [['content-type', 'text/event-stream']],
            };
      case 'fetch_read_body': {
        const index = reads++;
        if (index === script.failReadAt) throw new Error('连接已中断');
        const chunk = chunks[index];
        return chunk === undefined ? { done: true } : { chunk: encodeBase64(encoder.encode(chunk)) };
      }
      default:
        return null;
    }
  });
  return host;
}

const sent = (fake: FakeHost) => fake.callsOf('http', 'fetch')[0]!.args;
const ops = (fake: FakeHost) => fake.calls.map((call) => call.op);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('hostFetch request encoding', () => {
  it.each<[string, BodyInit | undefined, string | undefined, RegExp | undefined, string | null]>([
    ['no body', undefined, undefined, undefined, null],
    ['an empty string', '', undefined, /^text\/plain/, null],
    ['a string', 'hello', undefined, /^text\/plain;charset=utf-8$/i, 'hello'],
    ['a string with its own content type', '{"a":1}', 'application/json', /^application\/json$/, '{"a":1}'],
    ['URLSearchParams', new URLSearchParams({ q: 'a b' }), undefined, /^application\/x-www-form-urlencoded/, 'q=a+b'],
    ['a Blob', new Blob(['%PDF'], { type: 'application/pdf' }), undefined, /^application\/pdf$/, '%PDF'],
    ['an ArrayBuffer', encoder.encode('bytes').buffer as ArrayBuffer, undefined, undefined, 'bytes'],
    ['a typed array', encoder.encode('中文'), undefined, undefined, '中文'],
  ])('sends %s as base64 with the implied content type', async (_name, body, contentType, expectedType, expected) => {
    const fake = scriptedHost({ status: 204 });
    const headers: Record<string, string> = { 'X-CSRF-Protection': '1' };
    if (contentType) headers['Content-Type'] = contentType;
    await hostFetch(url, { method: body === undefined ? 'GET' : 'POST', headers, body });
    const request = sent(fake);
    const headerMap = new Map(request.headers as [string, string][]);
    expect(request.url).toBe(url);
    expect(headerMap.get('x-csrf-protection')).toBe('1');
    if (expectedType) expect(headerMap.get('content-type')).toMatch(expectedType);
    else expect(headerMap.has('content-type')).toBe(false);
    const bodyText = request.body === null ? null : decoder.decode(decodeBase64(request.body as string));
    expect(bodyText).toBe(expected);
  });

  it('sends a form with the multipart content type whose boundary frames the body', async () => {
    const fake = scriptedHost({ status: 204 });
    const form = new FormData();
    form.append('files', new Blob(['%PDF-1.7'], { type: 'application/pdf' }), 'paper.pdf');
    await hostFetch(url, { method: 'POST', body: form });
    const request = sent(fake);
    const contentType = new Map(request.headers as [string, string][]).get('content-type') ?? '';
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentType)?.[1];
    expect(boundary).toBeTruthy();
    const body = decoder.decode(decodeBase64(request.body as string));
    expect(body).toContain(`--${boundary}\r\n`);
    expect(body).toContain('filename="paper.pdf"');
    expect(body).toContain('%PDF-1.7');
    expect(request.method).toBe('POST');
  });
});

describe('hostFetch cancellation', () => {
  it('never reaches the host when the signal is raised before the call', async () => {
    const fake = scriptedHost();
    const controller = new AbortController();
    controller.abort();
    await expect(hostFetch(url, { signal: controller.signal })).rejects.toThrow(requestCancelledMessage);
    expect(fake.calls).toEqual([]);
  });

  it('cancels the host request when the signal is raised as the handle arrives', async () => {
    const controller = new AbortController();
    const fake = scriptedHost({ onCreate: () => controller.abort() });
    await expect(hostFetch(url, { signal: controller.signal })).rejects.toMatchObject({
      name: 'AbortError',
      message: requestCancelledMessage,
    });
    await settle();
    expect(ops(fake)).toEqual(['fetch', 'fetch_cancel']);
    expect(fake.callsOf('http', 'fetch_cancel')[0]!.args).toEqual({ rid: 7 });
  });

  it('cancels the host request and fails at once when the signal is raised while waiting for the head', async () => {
    const controller = new AbortController();
    const head = deferred<unknown>();
    const sending = deferred<void>();
    const fake = scriptedHost({
      send: () => {
        sending.resolve();
        return head.promise;
      },
    });
    const pending = hostFetch(url, { signal: controller.signal });
    await sending.promise;
    controller.abort();
    await expect(pending).rejects.toThrow(requestCancelledMessage);
    expect(fake.callsOf('http', 'fetch_cancel')).toHaveLength(1);
    head.resolve({ status: 200, statusText: 'OK', url, headers: [] }); // a late head changes nothing
    await settle();
    expect(ops(fake)).toEqual(['fetch', 'fetch_send', 'fetch_cancel']);
  });

  it('errors the body stream and cancels the host body when the signal is raised while streaming', async () => {
    const controller = new AbortController();
    const fake = scriptedHost({ chunks: ['data: chunk 1\n\n', 'data: chunk 2\n\n'] });
    const response = await hostFetch(url, { signal: controller.signal });
    const reader = response.body!.getReader();
    await reader.read();
    controller.abort();
    await expect(reader.read()).rejects.toThrow(requestCancelledMessage);
    await settle();
    expect(fake.callsOf('http', 'fetch_cancel_body')).toHaveLength(1);
  });

  it('cancels the host body when the reader cancels the stream', async () => {
    const fake = scriptedHost({ chunks: ['a', 'b', 'c'] });
    const response = await hostFetch(url);
    const reader = response.body!.getReader();
    await reader.read();
    await reader.cancel();
    await settle();
    expect(fake.callsOf('http', 'fetch_cancel_body')).toEqual([
      { facility: 'http', op: 'fetch_cancel_body', args: { rid: 7 } },
    ]);
  });
});

describe('hostFetch responses', () => {
  it.each([101, 103, 204, 205, 304])('a %i response has no body and reads nothing from the host', async (status) => {
    const fake = scriptedHost({ status, chunks: ['unexpected'] });
    const response = await hostFetch(url);
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(fake.callsOf('http', 'fetch_read_body')).toEqual([]);
  });

  it('streams the chunks in order, one per read, then ends', async () => {
    const chunks = ['data: chunk 1\n\n', 'data: chunk 2\n\n', 'data: chunk 3\n\n'];
    scriptedHost({ chunks });
    const response = await hostFetch(url);
    const reader = response.body!.getReader();
    const received: string[] = [];
    for (let next = await reader.read(); !next.done; next = await reader.read()) {
      received.push(decoder.decode(next.value));
    }
    expect(received).toEqual(chunks);
  });

  it('reports the status, headers and final URL of the host, also on copies', async () => {
    const finalUrl = 'https://service.test/api/papers/';
    scriptedHost({
      status: 201,
      statusText: 'Created',
      finalUrl,
      headers: [
        ['content-type', 'application/json'],
        ['x-request-id', 'r1'],
      ],
      chunks: ['{"id":', '12}'],
    });
    const response = await hostFetch(url, { method: 'POST', body: '{}' });
    const copy = response.clone();
    for (const candidate of [response, copy]) {
      expect(candidate.url).toBe(finalUrl);
      expect(candidate.status).toBe(201);
      expect(candidate.statusText).toBe('Created');
      expect(candidate.headers.get('x-request-id')).toBe('r1');
    }
    await expect(response.json()).resolves.toEqual({ id: 12 });
    await expect(copy.text()).resolves.toBe('{"id":12}');
  });

  it('errors the stream with the host error when a body read fails, and cancels the host body', async () => {
    const fake = scriptedHost({ chunks: ['first', 'second'], failReadAt: 1 });
    const response = await hostFetch(url);
    const reader = response.body!.getReader();
    expect(decoder.decode((await reader.read()).value)).toBe('first');
    await expect(reader.read()).rejects.toThrow('连接已中断');
    await settle();
    expect(fake.callsOf('http', 'fetch_cancel_body')).toHaveLength(1);
  });

  it('fails with the host refusal when the host will not create the request', async () => {
    host = installFakeHost(() => {
      throw new Error('URL 不在允许范围内');
    });
    await expect(hostFetch('https://elsewhere.test/')).rejects.toThrow('URL 不在允许范围内');
  });

  it('rejects a malformed response head and releases the host request', async () => {
    const fake = scriptedHost({ send: () => ({ status: 'ok' }) });
    await expect(hostFetch(url)).rejects.toThrow(/Invalid reply/);
    await settle();
    expect(fake.callsOf('http', 'fetch_cancel')).toHaveLength(1);
  });
});
