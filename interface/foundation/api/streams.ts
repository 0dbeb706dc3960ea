// The AI summary and review streams: one POST whose answer is a server-sent event stream of progress
// events and one final result.

import { failureMessage, isAbortError, requestFailedMessage } from './errors';
import { parseEvent, readEvents } from './eventStream';
import { csrfHeader, type RequestOptions, sendAuthenticated } from './request';

interface StreamTexts {
  noBody: string;
  failed: string;
  networkBroken: string;
  interrupted: string;
  incomplete: string;
}

const summaryTexts: StreamTexts = {
  noBody: '当前环境不支持流式生成，请升级客户端后重试',
  failed: '生成总结失败',
  networkBroken: '生成连接被网络中断。服务器可能仍在处理中，请稍候刷新查看，勿连续重复提交。',
  interrupted: '生成连接已中断，请重试',
  incomplete: '生成连接已结束，但未收到完整结果',
};

const reviewTexts: StreamTexts = {
  noBody: '当前环境不支持流式审校，请升级客户端后重试',
  failed: '论文审校失败，请稍后重试',
  networkBroken: '审校连接被网络中断，请稍后重试；请勿连续重复提交。',
  interrupted: '审校连接已中断，请重试',
  incomplete: '审校连接已结束，但未收到完整结果',
};

const networkFailurePattern =
  /network error|failed to fetch|load failed|network request failed|connection (?:closed|reset|interrupted)/i;

/** Whether a failure while reading looks like a broken connection rather than a fault of ours. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof TypeError || (error instanceof Error && networkFailurePattern.test(error.message));
}

type EventHandler = (event: Record<string, unknown>) => void;

/** Sends the POST, reads the events into `onEvent`, and maps every failure to the stream's texts. */
async function runStream(path: string, options: RequestOptions, texts: StreamTexts, onEvent: EventHandler) {
  const { response } = await sendAuthenticated(path, options, true);
  if (!response.ok) throw new Error(await failureMessage(response, requestFailedMessage(response.status)));
  if (response.body === null) throw new Error(texts.noBody);
  try {
    await readEvents(
      response.body,
      (data) => {
        const event = parseEvent(data);
        if (event !== null) onEvent(event);
      },
      { signal: options.signal ?? null },
    );
  } catch (error) {
    if (isAbortError(error)) throw error;
    if (isNetworkFailure(error)) throw new Error(texts.networkBroken);
    if (error instanceof Error) throw error;
    throw new Error(texts.interrupted);
  }
}

/** What a stream delivered: its result, and the failure an "error" event reported. */
interface Outcome<T> {
  result?: { value: T };
  failure?: Error;
}

/** A reported failure wins; without a result the stream ended too early. */
function settle<T>(outcome: Outcome<T>, texts: StreamTexts): T {
  if (outcome.failure) throw outcome.failure;
  if (!outcome.result) throw new Error(texts.incomplete);
  return outcome.result.value;
}

const eventText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export interface SummaryStreamHandlers {
  onStatus?: (message: string) => void;
  onDelta?: (content: string) => void;
}

/**
 * Runs a summary stream: `options` is the JSON POST (with its cancellation signal) that the caller
 * built. Status and delta events go to the handlers; the "complete" event's `summary` is the result.
 * An "error" event, or an end without a result, fails the call.
 */
export async function streamSummary<T = unknown>(
  path: string,
  options: RequestOptions,
  { onStatus, onDelta }: SummaryStreamHandlers = {},
): Promise<T> {
  const outcome: Outcome<T> = {};
  await runStream(path, options, summaryTexts, (event) => {
    switch (event.type) {
      case 'status':
        if (typeof event.message === 'string') onStatus?.(event.message);
        break;
      case 'delta':
        if (typeof event.content === 'string') onDelta?.(event.content);
        break;
      case 'complete':
        if (event.summary !== undefined && event.summary !== null) outcome.result = { value: event.summary as T };
        break;
      case 'error':
        outcome.failure = new Error(eventText(event.message) ?? summaryTexts.failed);
        break;
      default:
        break;
    }
  });
  return settle(outcome, summaryTexts);
}

export type ReviewAction = 'grammar' | 'polish';

/** Runs the manuscript review stream; the "complete" event's `review` is the result. Not cancellable. */
export async function streamReview<T = unknown>(
  action: ReviewAction,
  text: string,
  interfaceLanguage: 'zh' | 'en',
): Promise<T> {
  const options: RequestOptions = {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...csrfHeader() },
    body: JSON.stringify({ action, text, interface_language: interfaceLanguage }),
  };
  const outcome: Outcome<T> = {};
  await runStream('/api/review/run/stream', options, reviewTexts, (event) => {
    if (event.type === 'complete' && event.review !== undefined && event.review !== null) {
      outcome.result = { value: event.review as T };
    } else if (event.type === 'error') {
      outcome.failure = new Error(eventText(event.message) ?? reviewTexts.failed);
    }
  });
  return settle(outcome, reviewTexts);
}
