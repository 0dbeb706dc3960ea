// The records of paper chat as the panel holds them. Answers of the service are outside input: every
// record is rebuilt from the fields it is known to have, with the wrong kinds dropped.

export type ChatStatus = 'complete' | 'pending' | 'stopped' | 'error' | 'refused';

export interface PaperChatConfig {
  enabled: boolean;
  available: boolean;
  max_question_chars: number;
  reason: string;
}

export interface ChatConversation {
  id: string;
  title: string;
  updated_at: string;
}

export interface ChatCitation {
  id: string;
  page: number;
  quote: string;
  section?: string;
}

/** The passage sent with a question. */
export interface QuestionSelection {
  text: string;
  page: number;
  pages: number[];
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  status: ChatStatus;
  citations: ChatCitation[];
  suggestions: string[];
  created_at: string;
  request_id: string;
  selection: QuestionSelection | null;
}

export const defaultMaxQuestionChars = 2000;

const statuses: readonly ChatStatus[] = ['complete', 'pending', 'stopped', 'error', 'refused'];

type Loose = Record<string, unknown>;
const isRecord = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const idText = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
const pageNumber = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);

export function parseConfig(value: unknown): PaperChatConfig {
  const record = isRecord(value) ? value : {};
  const max = record.max_question_chars;
  return {
    enabled: record.enabled === true,
    available: record.available === true,
    max_question_chars: typeof max === 'number' && Number.isSafeInteger(max) && max > 0 ? max : defaultMaxQuestionChars,
    reason: text(record.reason),
  };
}

export function parseConversation(value: unknown): ChatConversation | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  return id === '' ? null : { id, title: text(value.title), updated_at: text(value.updated_at) };
}

export function parseConversations(value: unknown): ChatConversation[] {
  return Array.isArray(value) ? value.map(parseConversation).filter((entry) => entry !== null) : [];
}

function parseCitation(value: unknown): ChatCitation | null {
  if (!isRecord(value)) return null;
  const id = idText(value.id);
  if (id === '') return null;
  const citation: ChatCitation = { id, page: pageNumber(value.page), quote: text(value.quote) };
  if (typeof value.section === 'string' && value.section.trim() !== '') citation.section = value.section;
  return citation;
}

function parseSelection(value: unknown): QuestionSelection | null {
  if (!isRecord(value) || typeof value.text !== 'string') return null;
  const pages = Array.isArray(value.pages) ? value.pages.map(pageNumber).filter((page) => page > 0) : [];
  return { text: value.text, page: pageNumber(value.page) || (pages[0] ?? 0), pages };
}

export function parseMessage(value: unknown): ChatMessage | null {
  if (!isRecord(value)) return null;
  const role = value.role === 'user' ? 'user' : value.role === 'assistant' ? 'assistant' : null;
  if (role === null) return null;
  const status = statuses.find((entry) => entry === value.status) ?? 'complete';
  return {
    id: idText(value.id),
    role,
    content: text(value.content),
    status,
    citations: Array.isArray(value.citations) ? value.citations.map(parseCitation).filter((entry) => entry !== null) : [],
    suggestions: Array.isArray(value.suggestions) ? value.suggestions.filter((entry) => typeof entry === 'string') : [],
    created_at: text(value.created_at),
    request_id: text(value.request_id),
    selection: parseSelection(value.selection),
  };
}

export interface ConversationDetail {
  conversation: ChatConversation | null;
  messages: ChatMessage[];
}

export function parseDetail(value: unknown): ConversationDetail {
  const record = isRecord(value) ? value : {};
  const messages = Array.isArray(record.messages) ? record.messages.map(parseMessage).filter((entry) => entry !== null) : [];
  return { conversation: parseConversation(record.conversation), messages };
}
