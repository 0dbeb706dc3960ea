// Sending a question and stopping an answer. At most one question is in flight; every callback checks
// that the panel still shows the same conversation generation and the same request before it acts.
import { isAbortError, paperChatApi } from '../../foundation/api';
import { messageOf } from '../../library/feedback';
import { randomId } from '../../reader/readerHelpers';
import { conversationTitle, passageTooLarge, pendingAnswer, placeholders, replaceMessage } from './chatRules';
import { type ChatMessage, parseConversation, parseDetail, parseMessage, type QuestionSelection } from './chatTypes';
import type { ChatCore, InFlight } from './useChatSession';

export const sendTexts = {
  locating: '正在定位文章依据…',
  unfinished: '回答未完成，请重试。',
  passageTooLarge: '请缩小原文选区：最多选择 4 页、12,000 个字符。',
  stopping: '正在停止回答…',
  stopFailed: '未能停止，请稍后重试。',
} as const;

export interface Question {
  text: string;
  selection: QuestionSelection | null;
}

export function useChatSend(core: ChatCore, language: 'zh' | 'en', messages: ChatMessage[]) {
  const { paperId, generation, request } = core;

  /** Sends a question; `onQueued` runs once the placeholders are shown (to clear the composer). */
  const send = async (question: Question, onQueued: () => void) => {
    if (passageTooLarge(question.selection)) {
      core.setError(sendTexts.passageTooLarge);
      return;
    }
    const turn = generation.current;
    const current: InFlight = { id: randomId(), conversationId: core.conversation.current?.id ?? null, controller: new AbortController() };
    request.current = current;
    const still = () => generation.current === turn && request.current === current;
    const [asked, answer] = placeholders(current.id, question.text, question.selection);
    core.setSending(true);
    core.setError('');
    core.setStatus(sendTexts.locating);
    core.setMessages((list) => [...list, asked, answer]);
    onQueued();
    try {
      if (current.conversationId === null) {
        const created = parseConversation(await paperChatApi.create(paperId, conversationTitle(question.text)));
        if (!still()) return;
        if (created === null) throw new Error(sendTexts.unfinished);
        current.conversationId = created.id;
        core.setConversation(created);
        core.setConversations((list) => [created, ...list.filter((entry) => entry.id !== created.id)]);
      }
      const selection = asked.selection === null ? undefined : { text: asked.selection.text, page: asked.selection.page, pages: asked.selection.pages };
      const final = parseMessage(
        await paperChatApi.send(
          paperId,
          current.conversationId,
          { message: question.text, request_id: current.id, selection, language },
          { signal: current.controller.signal, onStatus: (text) => still() && core.setStatus(text) },
        ),
      );
      if (!still()) return;
      if (final === null) throw new Error(sendTexts.unfinished);
      core.setMessages((list) => replaceMessage(list, answer.id, final));
      if (final.status === 'error' && final.content !== '') core.setError(final.content);
      core.refreshUsage();
      core.reloadList();
    } catch (failure) {
      if (isAbortError(failure) || !still()) return;
      core.setMessages((list) => replaceMessage(list, answer.id, { ...answer, status: 'error' }));
      core.setError(messageOf(failure, sendTexts.unfinished));
      await recover(current);
      core.refreshUsage();
    } finally {
      if (still()) {
        request.current = null;
        core.setSending(false);
        core.setStopping(false);
        core.setStatus('');
      }
    }
  };

  /** After a failed send, the stored conversation tells what became of the question. */
  const recover = async (current: InFlight) => {
    if (current.conversationId === null) return;
    const turn = generation.current;
    try {
      const detail = parseDetail(await paperChatApi.detail(paperId, current.conversationId));
      if (turn !== generation.current || request.current !== current) return;
      if (!detail.messages.some((message) => message.request_id === current.id)) return;
      core.setMessages(detail.messages);
      const answer = detail.messages.find((message) => message.role === 'assistant' && message.request_id === current.id);
      if (answer?.status === 'complete' || answer?.status === 'refused') core.setError('');
    } catch {
      // The error line already says the answer did not arrive.
    }
  };

  /** Stops the running question, or the pending answer of the open conversation. */
  const stop = async () => {
    const running = request.current;
    const pending = running === null ? pendingAnswer(messages) : undefined;
    const requestId = running?.id ?? pending?.request_id ?? '';
    const conversationId = running !== null ? running.conversationId : (core.conversation.current?.id ?? null);
    if (requestId === '') return;
    if (running !== null && conversationId === null) {
      // Nothing exists on the service yet: the question ends here.
      request.current = null;
      running.controller.abort();
      core.setMessages((list) => list.map((message) => (message.id === `assistant-${running.id}` ? { ...message, status: 'stopped' } : message)));
      core.setSending(false);
      core.setStatus('');
      core.refreshUsage();
      return;
    }
    if (conversationId === null) return;
    const turn = generation.current;
    core.setStopping(true);
    try {
      await paperChatApi.cancel(paperId, conversationId, requestId);
      if (turn === generation.current) core.setStatus(sendTexts.stopping);
    } catch (failure) {
      if (turn !== generation.current) return;
      core.setStopping(false);
      core.setError(sendTexts.stopFailed);
    }
  };

  return { send, stop };
}
