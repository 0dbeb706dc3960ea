// Client object of paper chat: conversations of one paper, and the streamed answer to a question.

import { abortReason, parseEvent, readEvents } from './eventStream';
import { detailValue, isAbortError, requestFailedMessage } from './errors';
import { apiRequest, jsonBody, sendAuthenticated } from './request';

type Id = number | string;
type Signal = AbortSignal | undefined;

const conversations = (paperId: Id) => `/api/papers/${paperId}/chat/conversations`;
const conversation = (paperId: Id, conversationId: Id) =>
  `${conversations(paperId)}/${encodeURIComponent(String(conversationId))}`;

/** The question as the service takes it. */
export interface ChatQuestion {
  message: string;
  request_id: string;
  selection?: unknown;
  language: 'zh' | 'en';
}

export interface ChatStreamOptions {
  signal?: AbortSignal;
  onStatus?: (message: string) => void;
  onDelta?: (text: string) => void;
}

/** Above this many characters of an unfinished event the answer stream is considered broken. */
export const maxPendingChatCharacters = 2_000_000;

export const chatTexts = {
  noBody: '当前客户端无法接收回答，请升级客户端后重试。',
  oversized: '回答数据异常，请重新打开当前对话。',
  notFinished: '回答尚未完成，请稍后查看当前对话。',
  failed: '回答生成失败，请重试。',
  interrupted: '回答连接已中断。请刷新当前对话查看结果。',
} as const;

class OversizedAnswerError extends Error {}

const nonEmptyText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/**
 * Sends a question and reads the answer stream. Gives the final assistant message of the "done" event
 * (it wins over an "error" event); fails with the error event's message, or with the interruption text
 * when the stream ends without either. Cancelling through the signal ends in an abort error.
 */
async function send<T = unknown>(
  paperId: Id,
  conversationId: Id,
  question: ChatQuestion,
  { signal, onStatus, onDelta }: ChatStreamOptions = {},
): Promise<T> {
  const { response } = await sendAuthenticated(
    `${conversation(paperId, conversationId)}/messages`,
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream' },
      body: JSON.stringify(question),
      signal,
    },
    true,
  );
  if (!response.ok) {
    // Only a text detail is shown here; anything else gets the status line.
    const detail = detailValue(await response.text().catch(() => ''));
    throw new Error(typeof detail === 'string' && detail !== '' ? detail : requestFailedMessage(response.status));
  }
  if (response.body === null) throw new Error(chatTexts.noBody);

  const outcome: { final?: { value: T }; failure?: Error } = {};
  const onEvent = (data: string) => {
    const event = parseEvent(data); // "[DONE]" and other non-objects are skipped here
    if (event === null) return;
    switch (event.type) {
      case 'status':
        if (typeof event.message === 'string') onStatus?.(event.message);
        break;
      case 'delta':
        if (typeof event.text === 'string') onDelta?.(event.text);
        break;
      case 'done': {
        const message = event.message as { role?: unknown; status?: unknown } | null | undefined;
        if (typeof message !== 'object' || message === null) break;
        if (message.role === 'assistant' && message.status !== 'pending') outcome.final = { value: message as T };
        else outcome.failure = new Error(chatTexts.notFinished);
        break;
      }
      case 'error':
        outcome.failure = new Error(nonEmptyText(event.message) ?? chatTexts.failed);
        break;
      default:
        break;
    }
  };
  try {
    await readEvents(response.body, onEvent, {
      signal: signal ?? null,
      checkPending: (length) => {
        if (length > maxPendingChatCharacters) throw new OversizedAnswerError(chatTexts.oversized);
      },
    });
  } catch (error) {
    if (signal?.aborted) throw abortReason(signal);
    if (isAbortError(error) || error instanceof OversizedAnswerError) throw error;
    // Any other broken read: what arrived before the break still decides below.
  }
  if (signal?.aborted) throw abortReason(signal);
  if (outcome.final) return outcome.final.value;
  if (outcome.failure) throw outcome.failure;
  throw new Error(chatTexts.interrupted);
}

export const paperChatApi = {
  config: <T = unknown>(signal?: Signal) => apiRequest<T>('/api/paper-chat/config', { signal }),
  list: <T = unknown>(paperId: Id, signal?: Signal) => apiRequest<T>(conversations(paperId), { signal }),
  create: <T = unknown>(paperId: Id, title: string) =>
    apiRequest<T>(conversations(paperId), jsonBody('POST', { title })),
  detail: <T = unknown>(paperId: Id, conversationId: Id, signal?: Signal) =>
    apiRequest<T>(conversation(paperId, conversationId), { signal }),
  remove: <T = unknown>(paperId: Id, conversationId: Id) =>
    apiRequest<T>(conversation(paperId, conversationId), { method: 'DELETE' }),
  cancel: <T = unknown>(paperId: Id, conversationId: Id, requestId: string) =>
    apiRequest<T>(`${conversation(paperId, conversationId)}/cancel`, jsonBody('POST', { request_id: requestId })),
  send,
};
