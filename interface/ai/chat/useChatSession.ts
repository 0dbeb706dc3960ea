// The conversations of one paper as the chat panel holds them: the first load, opening, starting anew,
// refreshing, deleting and leaving. A generation number, raised on every switch, guards each answer:
// one that arrives for an earlier generation is dropped.
import { type Dispatch, type MutableRefObject, type SetStateAction, useCallback, useEffect, useRef, useState } from 'react';
import { isAbortError, paperChatApi } from '../../foundation/api';
import { messageOf } from '../../library/feedback';
import { pendingAnswer } from './chatRules';
import {
  type ChatConversation,
  type ChatMessage,
  type PaperChatConfig,
  parseConfig,
  parseConversations,
  parseDetail,
} from './chatTypes';

/** The question in flight: its request id, its conversation once known, and its cancellation. */
export interface InFlight {
  id: string;
  conversationId: string | null;
  controller: AbortController;
}

export type LoadPhase = 'idle' | 'loading' | 'ready' | 'failed';

export const sessionTexts = {
  opening: '正在打开本文对话…',
  loadFailed: '暂时无法打开论文问答',
  openFailed: '无法打开对话',
  refreshFailed: '无法刷新对话',
  deleteFailed: '删除失败，请重试。',
  stillRunning: '回答仍在进行，请先停止回答，或等待完成后再删除。',
  sendRunning: '回答正在进行，请先停止后再删除。',
  checkFailed: '无法核对回答状态，请刷新后重试。',
} as const;

/** What the send and poll hooks share with the session. */
export interface ChatCore {
  paperId: number;
  generation: MutableRefObject<number>;
  request: MutableRefObject<InFlight | null>;
  conversation: MutableRefObject<ChatConversation | null>;
  setConversation: (next: ChatConversation | null) => void;
  setConversations: Dispatch<SetStateAction<ChatConversation[]>>;
  setMessages: Dispatch<SetStateAction<ChatMessage[]>>;
  setError: (text: string) => void;
  setStatus: (text: string) => void;
  setSending: (busy: boolean) => void;
  setStopping: (busy: boolean) => void;
  reloadList: () => void;
  refreshUsage: () => void;
}

export function useChatSession(paperId: number, active: boolean, refreshUsage: () => void) {
  const [phase, setPhase] = useState<LoadPhase>('idle');
  const [loadError, setLoadError] = useState('');
  const [config, setConfig] = useState<PaperChatConfig | null>(null);
  const [conversations, setConversations] = useState<ChatConversation[]>([]);
  const [conversation, setConversationState] = useState<ChatConversation | null>(null);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [opening, setOpening] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [sending, setSending] = useState(false);
  const [stopping, setStopping] = useState(false);

  const generation = useRef(0);
  const request = useRef<InFlight | null>(null);
  const conversationRef = useRef<ChatConversation | null>(null);
  const messagesRef = useRef<ChatMessage[]>([]);
  messagesRef.current = messages;
  const opener = useRef<AbortController | null>(null);
  const listTurn = useRef(0);

  const setConversation = useCallback((next: ChatConversation | null) => {
    conversationRef.current = next;
    setConversationState(next);
  }, []);

  const reloadList = useCallback(() => {
    const turn = ++listTurn.current;
    paperChatApi
      .list(paperId)
      .then((value) => {
        if (turn === listTurn.current) setConversations(parseConversations(value));
      })
      .catch(() => undefined); // the list on screen stays; the drawer reloads it when opened
  }, [paperId]);

  /** Stops everything that belongs to the shown conversation; cancels on the service are fire-and-forget. */
  const leave = useCallback(() => {
    generation.current += 1;
    opener.current?.abort();
    opener.current = null;
    const running = request.current;
    request.current = null;
    const open = conversationRef.current;
    if (running !== null) {
      running.controller.abort();
      if (running.conversationId !== null) void paperChatApi.cancel(paperId, running.conversationId, running.id).catch(() => undefined);
    } else if (open !== null) {
      const pending = pendingAnswer(messagesRef.current);
      if (pending !== undefined && pending.request_id !== '') {
        void paperChatApi.cancel(paperId, open.id, pending.request_id).catch(() => undefined);
      }
    }
    setSending(false);
    setStopping(false);
    setStatus('');
  }, [paperId]);

  const load = useCallback(async () => {
    leave();
    const turn = generation.current;
    const controller = new AbortController();
    opener.current = controller;
    setPhase('loading');
    setLoadError('');
    try {
      const [configValue, listValue] = await Promise.all([
        paperChatApi.config(controller.signal),
        paperChatApi.list(paperId, controller.signal),
      ]);
      const list = parseConversations(listValue);
      const first = list[0];
      const detail = first === undefined ? null : parseDetail(await paperChatApi.detail(paperId, first.id, controller.signal));
      if (turn !== generation.current) return;
      setConfig(parseConfig(configValue));
      setConversations(list);
      setConversation(first === undefined ? null : (detail?.conversation ?? first));
      setMessages(detail?.messages ?? []);
      setPhase('ready');
    } catch (failure) {
      if (isAbortError(failure) || turn !== generation.current) return;
      setLoadError(messageOf(failure, sessionTexts.loadFailed));
      setPhase('failed');
    } finally {
      if (opener.current === controller) opener.current = null;
    }
  }, [leave, paperId, setConversation]);

  useEffect(() => {
    if (active && phase === 'idle') void load();
  }, [active, phase, load]);

  // Closing the panel (or the paper) leaves the conversation.
  useEffect(() => () => leave(), [leave]);

  const startNew = useCallback(() => {
    leave();
    setConversation(null);
    setMessages([]);
    setOpening(false);
    setOpenFailed(false);
    setError('');
  }, [leave, setConversation]);

  const open = useCallback(
    async (target: ChatConversation) => {
      leave();
      const turn = generation.current;
      const controller = new AbortController();
      opener.current = controller;
      setConversation(target);
      setMessages([]);
      setError('');
      setOpenFailed(false);
      setOpening(true);
      try {
        const detail = parseDetail(await paperChatApi.detail(paperId, target.id, controller.signal));
        if (turn !== generation.current) return;
        setConversation(detail.conversation ?? target);
        setMessages(detail.messages);
      } catch (failure) {
        if (isAbortError(failure) || turn !== generation.current) return;
        setOpenFailed(true);
        setError(messageOf(failure, sessionTexts.openFailed));
      } finally {
        if (turn === generation.current) setOpening(false);
      }
    },
    [leave, paperId, setConversation],
  );

  const refresh = useCallback(async () => {
    const target = conversationRef.current;
    if (target === null || request.current !== null) return;
    const turn = generation.current;
    try {
      const detail = parseDetail(await paperChatApi.detail(paperId, target.id));
      if (turn !== generation.current) return;
      setMessages(detail.messages);
      setError('');
      setOpenFailed(false);
      refreshUsage();
    } catch (failure) {
      if (turn === generation.current) setError(messageOf(failure, sessionTexts.refreshFailed));
    }
  }, [paperId, refreshUsage]);

  /** Why `target` may not be deleted now, or null when it may. */
  const deleteRefusal = useCallback(
    async (target: ChatConversation): Promise<string | null> => {
      if (target.id !== conversationRef.current?.id) return null;
      if (request.current !== null) return sessionTexts.sendRunning;
      if (pendingAnswer(messagesRef.current) === undefined) return null;
      try {
        const detail = parseDetail(await paperChatApi.detail(paperId, target.id));
        return pendingAnswer(detail.messages) === undefined ? null : sessionTexts.stillRunning;
      } catch {
        return sessionTexts.checkFailed;
      }
    },
    [paperId],
  );

  /** Deletes `target`; gives the failure text, or null when it is gone. */
  const remove = useCallback(
    async (target: ChatConversation): Promise<string | null> => {
      try {
        await paperChatApi.remove(paperId, target.id);
      } catch (failure) {
        return messageOf(failure, sessionTexts.deleteFailed);
      }
      setConversations((list) => list.filter((entry) => entry.id !== target.id));
      if (conversationRef.current?.id === target.id) startNew();
      return null;
    },
    [paperId, startNew],
  );

  const core: ChatCore = {
    paperId,
    generation,
    request,
    conversation: conversationRef,
    setConversation,
    setConversations,
    setMessages,
    setError,
    setStatus,
    setSending,
    setStopping,
    reloadList,
    refreshUsage,
  };

  return {
    core,
    phase,
    loadError,
    config,
    conversations,
    conversation,
    messages,
    opening,
    openFailed,
    error,
    status,
    sending,
    stopping,
    setError,
    load,
    startNew,
    open,
    refresh,
    reloadList,
    deleteRefusal,
    remove,
  };
}

export type ChatSession = ReturnType<typeof useChatSession>;
