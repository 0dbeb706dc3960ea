// An answer left pending on the service (the connection was lost, or the conversation was reopened
// while it ran) is picked up by reading the conversation again: 2500 ms after it is seen, then every
// 3500 ms, backing off to at most 20 s while reads fail.
import { useEffect, useRef } from 'react';
import { paperChatApi } from '../../foundation/api';
import { firstPollMs, pendingAnswer, pollDelay } from './chatRules';
import { parseDetail } from './chatTypes';
import type { ChatCore } from './useChatSession';

export const waitingText = '正在等待连接恢复，可稍后刷新当前对话。';

export function usePendingPoll(core: ChatCore, active: boolean, conversationId: string | null, hasPending: boolean, sending: boolean) {
  const { paperId, generation } = core;
  // The callbacks may change identity between renders; the poll must not restart for that.
  const latest = useRef(core);
  latest.current = core;
  useEffect(() => {
    if (!active || conversationId === null || !hasPending || sending) return undefined;
    const turn = generation.current;
    let timer = 0;
    let failures = 0;
    let stopped = false;
    const poll = async () => {
      try {
        const detail = parseDetail(await paperChatApi.detail(paperId, conversationId));
        if (stopped || turn !== generation.current) return;
        failures = 0;
        const { setMessages, setStopping, setStatus, refreshUsage, reloadList } = latest.current;
        setMessages(detail.messages);
        if (pendingAnswer(detail.messages) === undefined) {
          setStopping(false);
          setStatus('');
          refreshUsage();
          reloadList();
          return;
        }
      } catch {
        if (stopped || turn !== generation.current) return;
        failures += 1;
        if (failures >= 3) latest.current.setError(waitingText);
      }
      timer = window.setTimeout(() => void poll(), pollDelay(failures));
    };
    timer = window.setTimeout(() => void poll(), firstPollMs);
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, [active, conversationId, hasPending, sending, paperId, generation]);
}
