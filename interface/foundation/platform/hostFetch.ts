// `hostFetch`: one HTTP request carried by the desktop host's HTTP facility.
//
// The web view's own network stack cannot reach the service from the desktop's custom-scheme page, so the
// host sends the request (libcurl) and streams the response body back chunk by chunk. The facility:
//   fetch {method, url, headers, body}  -> {rid}      creates the request; nothing is sent yet
//   fetch_send {rid}                    -> response head (status, statusText, final url, headers)
//   fetch_read_body {rid}               -> {chunk: base64} | {done: true}
//   fetch_cancel {rid}, fetch_cancel_body {rid}       cancel the request or its body at any point
// Cancellation is reported as an AbortError whose message is "Request cancelled": the API client
// recognises cancellations by name or by that wording, and never shows them.

import { decodeBase64, encodeBase64 } from './base64';
import { invokeFacility } from './bridge';
import { encodeMultipart } from './multipart';

export const requestCancelledMessage = 'Request cancelled';

/** The error of a request whose signal was raised; shaped like the browser's own abort error. */
export function requestCancelledError(): DOMException {
  return new DOMException(requestCancelledMessage, 'AbortError');
}

// Responses to these statuses never carry a body, whatever the host reports.
const bodylessStatuses = new Set([101, 103, 204, 205, 304]);

type OutgoingRequest = {
  method: string;
  url: string;
  headers: [string, string][];
  body: string | null; // base64
};

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

type BodyReply = { done: true } | { chunk: Uint8Array };

function throwIfCancelled(signal: AbortSignal | null): void {
  if (signal?.aborted) throw requestCancelledError();
}

function absoluteUrl(input: string | URL): string {
  return new URL(String(input), globalThis.location?.href).href;
}

/**
 * Lets the platform's Request encode the body, so the implied headers (a string's text/plain, a Blob's
 * type) are exactly what a browser fetch would send; forms are encoded by `encodeMultipart`, which
 * WebKit cannot do for forms holding files. Headers the caller set win over implied ones.
 */
async function encodeRequest(input: RequestInfo | URL, init: RequestInit): Promise<OutgoingRequest> {
  const form = init.body instanceof FormData ? await encodeMultipart(init.body) : null;
  const headers = new Headers(init.headers);
  if (form !== null && !headers.has('content-type')) headers.set('content-type', form.contentType);
  const request = new Request(input instanceof Request ? input : absoluteUrl(input), {
    method: init.method,
    headers,
    body: form === null ? init.body : null,
  });
  const bytes = form?.bytes ?? (request.body === null ? new Uint8Array() : new Uint8Array(await request.arrayBuffer()));
  return {
    method: request.method,
    url: request.url,
    headers: Array.from(request.headers.entries()),
    body: bytes.length === 0 ? null : encodeBase64(bytes),
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function isHeaderList(value: unknown): value is [string, string][] {
  return (
    Array.isArray(value) &&
    value.every((pair) => Array.isArray(pair) && pair.length === 2 && pair.every((part) => typeof part === 'string'))
  );
}

function invalidReply(op: string): Error {
  return new Error(`Invalid reply of the desktop HTTP facility (${op})`);
}

function parseHandle(reply: unknown): number {
  if (isRecord(reply) && Number.isSafeInteger(reply.rid)) return reply.rid as number;
  throw invalidReply('fetch');
}

function parseHead(reply: unknown): ResponseHead {
  if (
    isRecord(reply) &&
    Number.isInteger(reply.status) &&
    (reply.status as number) >= 100 &&
    (reply.status as number) <= 599 &&
    typeof reply.url === 'string' &&
    isHeaderList(reply.headers)
  ) {
    return {
      status: reply.status as number,
      statusText: typeof reply.statusText === 'string' ? reply.statusText : '',
      url: reply.url,
      headers: reply.headers,
    };
  }
  throw invalidReply('fetch_send');
}

function parseBodyReply(reply: unknown): BodyReply {
  if (isRecord(reply) && reply.done === true) return { done: true };
  if (isRecord(reply) && typeof reply.chunk === 'string') return { chunk: decodeBase64(reply.chunk) };
  throw invalidReply('fetch_read_body');
}

// Cancellation requests are best effort: the host may have finished the request already.
function cancelHostRequest(rid: number): void {
  invokeFacility('http', 'fetch_cancel', { rid }).catch(() => undefined);
}

function cancelHostBody(rid: number): void {
  invokeFacility('http', 'fetch_cancel_body', { rid }).catch(() => undefined);
}

/** Settles with `promise`, or rejects with the cancellation error as soon as `signal` is raised. */
function unlessCancelled<T>(promise: Promise<T>, signal: AbortSignal | null): Promise<T> {
  if (signal === null) return promise;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(requestCancelledError());
    if (signal.aborted) onAbort();
    signal.addEventListener('abort', onAbort, { once: true });
    promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
}

function buildHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A header the platform refuses (bad name or value bytes) is dropped; the rest still count.
    }
  }
  return headers;
}

// The platform's reason-phrase rule; anything else would make the Response constructor throw.
function safeStatusText(text: string): string {
  return /^[\t\x20-\x7e\x80-\xff]*$/.test(text) ? text : '';
}

/**
 * Gives a constructed Response the host's final URL (read-only on Response, hence defineProperty), and
 * for interim statuses, which the Response constructor rejects, the real status. Copies keep both.
 */
function decorate(response: Response, url: string, status: number): Response {
  Object.defineProperty(response, 'url', { value: url });
  if (status !== response.status) {
    Object.defineProperty(response, 'status', { value: status });
    Object.defineProperty(response, 'ok', { value: false });
  }
  const clone = response.clone.bind(response);
  Object.defineProperty(response, 'clone', { value: () => decorate(clone(), url, status) });
  return response;
}

/**
 * The response body as a stream that asks the host for one chunk per pull. Reading ends when the host
 * says done; a failed read errors the stream and cancels the host body; cancelling the stream, or raising
 * the signal, cancels the host body too.
 */
function bodyStream(rid: number, signal: AbortSignal | null): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort = () => {};
  const finish = () => {
    finished = true;
    signal?.removeEventListener('abort', onAbort);
  };
  return new ReadableStream<Uint8Array>({
    start(controller) {
      onAbort = () => {
        if (finished) return;
        finish();
        controller.error(requestCancelledError());
        cancelHostBody(rid);
      };
      // The signal may have been raised between the head's arrival and this moment.
      if (signal?.aborted) onAbort();
      else signal?.addEventListener('abort', onAbort, { once: true });
    },
    async pull(controller) {
      try {
        // Empty chunks are skipped here: a pull that enqueues nothing would not be repeated.
        for (;;) {
          const reply = parseBodyReply(await invokeFacility('http', 'fetch_read_body', { rid }));
          if (finished) return;
          if ('done' in reply) {
            finish();
            controller.close();
            return;
          }
          if (reply.chunk.length > 0) {
            controller.enqueue(reply.chunk);
            return;
          }
        }
      } catch (error) {
        if (finished) return;
        finish();
        controller.error(error);
        cancelHostBody(rid);
      }
    },
    cancel() {
      if (finished) return;
      finish();
      cancelHostBody(rid);
    },
  });
}

function buildResponse(head: ResponseHead, rid: number, signal: AbortSignal | null): Response {
  const bodyless = bodylessStatuses.has(head.status);
  if (bodyless) cancelHostBody(rid); // releases whatever the host holds for a body nobody reads
  const constructible = head.status >= 200; // the Response constructor takes 200..599 only
  const response = new Response(bodyless ? null : bodyStream(rid, signal), {
    status: constructible ? head.status : 200,
    statusText: safeStatusText(head.statusText),
    headers: buildHeaders(head.headers),
  });
  return decorate(response, head.url, head.status);
}

/**
 * Sends one request through the host (desktop only) and resolves with a real Response once the response
 * head has arrived; the body streams afterwards. Fails with "Request cancelled" when `signal` is raised
 * before the head arrives (the host request is cancelled if it already exists), with the host's text when
 * the host refuses or the request fails, and with "桌面能力不可用" without a host.
 */
export async function hostFetch(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? (input instanceof Request ? input.signal : null);
  throwIfCancelled(signal);
  const outgoing = await encodeRequest(input, init);
  throwIfCancelled(signal);
  const rid = parseHandle(await invokeFacility('http', 'fetch', outgoing));
  if (signal?.aborted) {
    cancelHostRequest(rid);
    throw requestCancelledError();
  }
  const onAbort = () => cancelHostRequest(rid);
  signal?.addEventListener('abort', onAbort, { once: true });
  let reply: unknown;
  try {
    reply = await unlessCancelled(invokeFacility('http', 'fetch_send', { rid }), signal);
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  let head: ResponseHead;
  try {
    head = parseHead(reply);
  } catch (error) {
    cancelHostRequest(rid); // nobody will read a request whose head makes no sense
    throw error;
  }
  return buildResponse(head, rid, signal);
}
