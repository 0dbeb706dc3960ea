// Moving a group: the optimistic list shown while the service works, the one-move-at-a-time guard, the
// reload with one retry and the feedback texts.
import { useCallback, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { Group } from '../records';
import { type FeedbackTone, messageOf } from '../feedback';
import { type MoveParameters, reorderAfterMove } from './tree';

export const moveRetryDelayMs = 500;
export const moveFailedMessage = '移动文件夹失败，请重试';
export const movedButStaleMessage = '移动已保存，列表正在使用即时结果；下次刷新将自动校准';

export const movedMessage = (name: string, phrase: string) => `已将「${name}」移到${phrase}`;
/** A failure's message once the list was brought back in line with the service. */
const syncedMessage = (message: string) => `${message}；已按服务器最新状态同步`;

interface Optimistic {
  /** The server list the optimistic one was made from; once the server list changes it is dropped. */
  base: Group[];
  list: Group[];
}

interface MoveDeps {
  groups: Group[];
  reloadGroups: () => Promise<Group[]>;
  expand: (id: number) => void;
  show: (text: string, tone: FeedbackTone) => void;
  clear: () => void;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function reloadSucceeded(reload: () => Promise<Group[]>): Promise<boolean> {
  try {
    await reload();
    return true;
  } catch {
    return false;
  }
}

export function useGroupMove(deps: MoveDeps) {
  const [optimistic, setOptimistic] = useState<Optimistic | null>(null);
  const [moving, setMoving] = useState(false);
  const movingRef = useRef(false);
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const shown = optimistic !== null && optimistic.base === deps.groups ? optimistic.list : deps.groups;
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const move = useCallback(async (group: Group, target: MoveParameters) => {
    if (movingRef.current) return;
    movingRef.current = true;
    setMoving(true);
    const { groups, reloadGroups, expand, show, clear } = depsRef.current;
    clear();
    const list = reorderAfterMove(shownRef.current, group.id, target.parentId, target.position);
    setOptimistic({ base: groups, list });
    if (target.parentId !== null) expand(target.parentId);
    try {
      try {
        await api.moveGroup(group.id, target.parentId, target.position);
      } catch (error) {
        const synced = await reloadSucceeded(reloadGroups);
        setOptimistic(null);
        const message = messageOf(error, moveFailedMessage);
        show(synced ? syncedMessage(message) : message, 'error');
        return;
      }
      show(movedMessage(group.name, target.phrase), 'success');
      const reloaded =
        (await reloadSucceeded(reloadGroups)) ||
        (await wait(moveRetryDelayMs).then(() => reloadSucceeded(reloadGroups)));
      // Without a fresh list the optimistic one stays until the server list next changes.
      if (reloaded) setOptimistic(null);
      else show(movedButStaleMessage, 'warning');
    } finally {
      movingRef.current = false;
      setMoving(false);
    }
  }, []);

  return { shown, moving, movingRef, move };
}
