// Server-sent event framing, shared by the summary, review and paper-chat streams.
//
// Events are separated by a blank line ("\n" or "\r\n" followed by another). An event's payload is
// its "data:" lines, each stripped of the prefix and the white space after it, joined with "\n".
// The network may cut anywhere, also inside a separator or a multi-byte character, so text is decoded
// incrementally and only complete events leave the buffer; when the body ends, what remains is the
// last event, with or without its closing blank line.

const separator = /\r?\n\r?\n/;

/** The data payload of one raw event; empty when it has no data lines. */
export function eventData(rawEvent: string): string {
  return rawEvent
    .split(/\r?\n/)
    .filter((line) => line.startsWith('data:'))
    .map((line) => line.slice(5).trimStart())
    .join('\n');
}

/** Incremental splitter: feed decoded text, take the payloads of the events completed so far. */
export class EventStreamSplitter {
  private buffer = '';

  /** Length of the text held back as an incomplete event. */
  get pendingLength(): number {
    return this.buffer.length;
  }

  push(text: string): string[] {
    this.buffer += text;
    const pieces = this.buffer.split(separator);
    this.buffer = pieces.pop() ?? '';
    return pieces.map(eventData).filter((data) => data !== '');
  }

  /** The payload of whatever remains once the body has ended (at most one event). */
  finish(): string[] {
    const rest = eventData(this.buffer);
    this.buffer = '';
    return rest === '' ? [] : [rest];
  }
}

export interface ReadEventsOptions {
  /** Raised: the reader is cancelled at once and reading fails with the cancellation. */
  signal?: AbortSignal | null;
  /** Called after every chunk with the length of the incomplete event held; may throw to stop. */
  checkPending?: (length: number) => void;
}

/**
 * Reads `body` to its end and hands every event payload, in order, to `onData`. Any failure (of the
 * body, of `onData`, of `checkPending`, or the signal) cancels the reader and is thrown unchanged.
 */
export async function readEvents(
  body: ReadableStream<Uint8Array>,
  onData: (data: string) => void,
  { signal = null, checkPending }: ReadEventsOptions = {},
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const splitter = new EventStreamSplitter();
  let aborted: unknown = null;
  const onAbort = () => {
    aborted = abortReason(signal);
    reader.cancel().catch(() => undefined);
  };
  if (signal?.aborted) onAbort();
  else signal?.addEventListener('abort', onAbort, { once: true });
  try {
    for (;;) {
      if (aborted !== null) throw aborted;
      const { done, value } = await reader.read();
      if (aborted !== null) throw aborted;
      if (done) break;
      splitter.push(decoder.decode(value, { stream: true })).forEach(onData);
      checkPending?.(splitter.pendingLength);
    }
    splitter.push(decoder.decode()).forEach(onData);
    splitter.finish().forEach(onData);
  } catch (error) {
    reader.cancel().catch(() => undefined);
    throw error;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}

/** The signal's reason when it is an abort error, else a fresh one. */
export function abortReason(signal: AbortSignal | null | undefined): unknown {
  const reason: unknown = signal?.reason;
  if (reason instanceof DOMException && reason.name === 'AbortError') return reason;
  return new DOMException('The operation was aborted.', 'AbortError');
}

/** Parses an event payload as a JSON object; null for anything else (such as "[DONE]"). */
export function parseEvent(data: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(data);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}
