// Long lists from the service (a group's papers, the favourites): read as a stream, with the first
// elements handed out as soon as they parse, and asked for again with the entity tag of the copy kept here, so that an
// unchanged list costs one 304 and no body.

import { apiBase } from './base';
import { ApiError, failureMessage, isAbortError, requestFailedMessage, unreachableMessage } from './errors';
import { JsonArraySplitter, MalformedArrayError } from './jsonArrayStream';
import { sendAuthenticated, unrecognisedAnswerMessage } from './request';

export interface ListOptions {
  signal?: AbortSignal;
  /** Called once with the first elements, as soon as they have arrived, before the list is complete. */
  onPartial?: (received: readonly unknown[]) => void;
}

interface Kept {
  etag: string;
  items: unknown[];
}

// One copy per service address and path. The service's tags name the user, so a copy kept for one
// account is never taken for another's list; forgetLists() drops them all at sign-out.
const kept = new Map<string, Kept>();

/** Drops every kept list (sign-out, a reset of the interface). */
export function forgetLists(): void {
  kept.clear();
}

/** The list at `path`: the kept copy when the service answers 304, else the streamed answer. */
export async function requestList(path: string, options: ListOptions = {}): Promise<unknown[]> {
  const key = apiBase() + path;
  const held = kept.get(key);
  const headers: Record<string, string> = held === undefined ? {} : { 'If-None-Match': held.etag };
  const { response, base } = await sendAuthenticated(path, { signal: options.signal, headers, cache: 'no-store' }, true);
  if (response.status === 304 && held !== undefined) return held.items;
  if (!response.ok) {
    throw new ApiError(response.status, await failureMessage(response, requestFailedMessage(response.status)));
  }
  const items = await readArray(response, base, options.onPartial);
  const etag = response.headers.get('ETag');
  if (etag === null) kept.delete(key);
  else kept.set(key, { etag, items });
  return items;
}

/**
 * The answer's array. Only the first elements are split off as they arrive (for `onPartial`); the
 * whole text is then parsed at once, which is several times faster than splitting all of it.
 */
async function readArray(
  response: Response,
  base: string,
  onPartial: ((received: readonly unknown[]) => void) | undefined,
): Promise<unknown[]> {
  if (response.body === null) throw new Error(unrecognisedAnswerMessage);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let splitter = onPartial === undefined ? null : new JsonArraySplitter();
  const parts: string[] = [];
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const text = decoder.decode(value, { stream: true });
      parts.push(text);
      const first = splitter?.push(text) ?? [];
      if (first.length > 0) {
        splitter = null;
        onPartial?.(first);
      }
    }
    parts.push(decoder.decode());
  } catch (error) {
    reader.cancel().catch(() => undefined);
    if (error instanceof MalformedArrayError) throw new Error(unrecognisedAnswerMessage);
    if (isAbortError(error)) throw error;
    throw new Error(unreachableMessage(base));
  }
  let items: unknown;
  try {
    items = JSON.parse(parts.join(''));
  } catch {
    throw new Error(unrecognisedAnswerMessage);
  }
  if (!Array.isArray(items)) throw new Error(unrecognisedAnswerMessage);
  return items;
}
