// The rules of paper chat that need no screen: limits of a question and its passage, the placeholders of
// a question in flight, where citation markers sit in an answer, the copied text and the poll timing.
import type { ChatCitation, ChatMessage, QuestionSelection } from './chatTypes';

export const maxPassageChars = 12_000;
export const maxPassagePages = 4;
export const titleChars = 64;
export const maxSuggestions = 3;
export const firstPollMs = 2500;
export const pollMs = 3500;
export const maxPollMs = 20_000;

/** Characters as the user sees them (code points), not UTF-16 units. */
export const charCount = (value: string): number => Array.from(value).length;

/** Whether a passage is over 12,000 characters or spans more than 4 pages. */
export function passageTooLarge(selection: QuestionSelection | null): boolean {
  if (selection === null) return false;
  return charCount(selection.text) > maxPassageChars || new Set(selection.pages).size > maxPassagePages;
}

/** Whether a question may be sent: not blank once trimmed, and at most `limit` characters. */
export function questionFits(question: string, limit: number): boolean {
  const trimmed = question.trim();
  return trimmed !== '' && charCount(trimmed) <= limit;
}

/** The conversation title made from the first question. */
export const conversationTitle = (question: string): string => Array.from(question.trim()).slice(0, titleChars).join('');

/** The question and the empty answer shown while a request runs. */
export function placeholders(requestId: string, question: string, selection: QuestionSelection | null): [ChatMessage, ChatMessage] {
  const common = { citations: [], suggestions: [], created_at: new Date().toISOString(), request_id: requestId };
  const attached = selection !== null && selection.text.trim() !== '' ? selection : null;
  return [
    { ...common, id: `user-${requestId}`, role: 'user', content: question, status: 'complete', selection: attached },
    { ...common, id: `assistant-${requestId}`, role: 'assistant', content: '', status: 'pending', selection: null },
  ];
}

/** The first answer still being produced, if any. */
export const pendingAnswer = (messages: ChatMessage[]): ChatMessage | undefined =>
  messages.find((message) => message.role === 'assistant' && message.status === 'pending');

/** Puts `next` in place of the message with `id` (or appends it when none has that id). */
export function replaceMessage(messages: ChatMessage[], id: string, next: ChatMessage): ChatMessage[] {
  const at = messages.findIndex((message) => message.id === id);
  return at < 0 ? [...messages, next] : messages.map((message, index) => (index === at ? next : message));
}

export type ContentPiece = string | { citation: string };

const marker = /\[(\d{1,4})\]/g;

/** Splits a text into plain pieces and the `[n]` markers whose n is one of `ids`; other markers stay text. */
export function citationPieces(value: string, ids: ReadonlySet<string>): ContentPiece[] {
  const pieces: ContentPiece[] = [];
  let last = 0;
  for (const match of value.matchAll(marker)) {
    const id = match[1] ?? '';
    if (!ids.has(id)) continue;
    if (match.index > last) pieces.push(value.slice(last, match.index));
    pieces.push({ citation: id });
    last = match.index + match[0].length;
  }
  if (last < value.length) pieces.push(value.slice(last));
  return pieces;
}

/** Whether a stopped answer says nothing but that it stopped. */
export const onlySaysStopped = (content: string): boolean => /^(回答已停止|answer stopped)[。.]?$/i.test(content.trim());

/** What an answer shows as its content. */
export const shownContent = (message: ChatMessage): string =>
  message.status === 'stopped' && onlySaysStopped(message.content) ? '' : message.content;

/** The copied answer: its content and, with citations, a block of sources. */
export function copiedText(content: string, citations: ChatCitation[], language: 'zh' | 'en'): string {
  if (citations.length === 0) return content;
  const lines = citations.map((citation) =>
    language === 'en'
      ? `[${citation.id}] PDF page ${citation.page}: ${citation.quote}`
      : `[${citation.id}] PDF 第${citation.page} 页: ${citation.quote}`,
  );
  return `${content}\n\n${language === 'en' ? 'Sources' : '原文依据'}\n${lines.join('\n')}`;
}

/** The wait before the next poll of a pending answer, after `failures` failed polls in a row. */
export const pollDelay = (failures: number): number => (failures === 0 ? pollMs : Math.min(maxPollMs, pollMs * (failures + 1)));

/** The author line of a message. */
export function authorOf(message: Pick<ChatMessage, 'role'>, user: { full_name?: string | null; email?: string | null } | null): string {
  if (message.role === 'assistant') return '论文助手';
  const name = user?.full_name?.trim() ?? '';
  if (name !== '') return name;
  const local = (user?.email ?? '').split('@')[0] ?? '';
  return local !== '' ? local : '用户';
}

/** A conversation's time stamp as short month, day and hour. */
export function shortStamp(value: string): string {
  const time = new Date(value);
  if (value === '' || Number.isNaN(time.getTime())) return value;
  return time.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

/** The user question before the answer at `index`, for a retry. */
export function questionBefore(messages: ChatMessage[], index: number): ChatMessage | undefined {
  for (let at = index - 1; at >= 0; at -= 1) {
    const message = messages[at];
    if (message?.role === 'user') return message;
  }
  return undefined;
}
