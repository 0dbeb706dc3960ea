// Fills in missing Chinese titles in the background: the rows of the current list are walked in display
// order and at most two generations run at once. Failures that stand for the whole account (allowance,
// plan, sign-in, rate limit, service down, or no answer at all) pause the queue until the user resumes;
// other failures mark only their paper. Answers for a list the user has left are dropped.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { ApiError } from '../../foundation/api';
import { library } from '../library';
import type { Paper } from '../records';

export type TitleState = { kind: 'generating' } | { kind: 'failed'; message: string; status: number | null };

export interface TitleQueueSnapshot {
  /** Papers being generated or failed; a missing id without a Chinese title is waiting. */
  states: ReadonlyMap<number, TitleState>;
  paused: boolean;
  /** The failure that paused the queue. */
  message: string | null;
}

export interface TitleQueueInput {
  /** The rows of the current list in display order. */
  rows: readonly Paper[];
  /** On only while the Chinese-title column is visible and the rows belong to `listKey`. */
  enabled: boolean;
  listKey: string;
}

export interface TitleQueueOptions {
  generate: (paperId: number) => Promise<Paper>;
  /** A generated record with a usable Chinese title, for the list to merge. */
  onGenerated: (paper: Paper) => void;
  maxRunning?: number;
}

export const maxRunningTitleGenerations = 2;
export const emptyTitleMessage = '未生成有效中文标题';
export const titleFailedMessage = '中文标题生成失败';

/** Statuses that stand for the whole account rather than one paper. */
const pausingStatuses: ReadonlySet<number> = new Set([401, 402, 403, 429, 503]);
const pauses = (status: number | null): boolean => status === null || pausingStatuses.has(status);

const isBlank = (text: string | null | undefined): boolean => (text ?? '').trim() === '';

/** Whether a row still waits for a Chinese title. */
export const needsChineseTitle = (paper: Paper): boolean => isBlank(paper.title_zh);

/**
 * Merges a generated record into the list: only a row whose Chinese title is still empty takes it, and
 * it takes the record's title too when its own is empty. Gives the same array when no row took it.
 */
export function mergeGeneratedTitle(rows: readonly Paper[], generated: Paper): Paper[] {
  let changed = false;
  const next = rows.map((row) => {
    if (row.id !== generated.id || !needsChineseTitle(row)) return row;
    changed = true;
    return { ...row, title_zh: generated.title_zh, title: isBlank(row.title) ? generated.title : row.title };
  });
  return changed ? next : (rows as Paper[]);
}

export class ChineseTitleQueue {
  private readonly options: TitleQueueOptions;
  private readonly maxRunning: number;
  private rows: readonly Paper[] = [];
  private enabled = false;
  private listKey: string | null = null;
  private readonly states = new Map<number, TitleState>();
  private readonly attempted = new Set<number>();
  private running = 0;
  private paused = false;
  private message: string | null = null;
  private epoch = 0;
  private mounted = true;
  private snapshot: TitleQueueSnapshot = { states: new Map(), paused: false, message: null };
  private readonly listeners = new Set<() => void>();

  constructor(options: TitleQueueOptions) {
    this.options = options;
    this.maxRunning = options.maxRunning ?? maxRunningTitleGenerations;
  }

  getSnapshot = (): TitleQueueSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Takes the current rows, flag and list key; a new key starts over. */
  update({ rows, enabled, listKey }: TitleQueueInput): void {
    this.rows = rows;
    this.enabled = enabled;
    if (listKey !== this.listKey) {
      const first = this.listKey === null;
      this.listKey = listKey;
      if (!first) this.startOver();
    }
    this.pump();
  }

  /** Forgets one paper's attempt and failure, lifts the pause and goes on. */
  retry(paperId: number): void {
    this.attempted.delete(paperId);
    this.states.delete(paperId);
    this.lift();
  }

  /** Forgets the attempts of the papers whose failure paused the queue, lifts the pause and goes on. */
  resume(): void {
    for (const [id, state] of this.states) {
      if (state.kind === 'failed' && pauses(state.status)) {
        this.attempted.delete(id);
        this.states.delete(id);
      }
    }
    this.lift();
  }

  /** Stops the queue: answers still on their way are dropped. */
  unmount(): void {
    this.mounted = false;
    this.epoch += 1;
    // Papers whose answer will be dropped would otherwise stay "generating" if the queue comes back.
    for (const [id, state] of this.states) {
      if (state.kind === 'generating') {
        this.states.delete(id);
        this.attempted.delete(id);
      }
    }
    this.emit();
  }

  /** Starts a queue that was stopped (a view shown again). */
  mount(): void {
    if (this.mounted) return;
    this.mounted = true;
    this.pump();
  }

  private startOver(): void {
    this.epoch += 1;
    this.attempted.clear();
    this.states.clear();
    this.paused = false;
    this.message = null;
    this.emit();
  }

  private lift(): void {
    this.paused = false;
    this.message = null;
    this.emit();
    this.pump();
  }

  private pump(): void {
    if (!this.mounted || !this.enabled || this.paused) return;
    while (this.running < this.maxRunning) {
      const next = this.rows.find((row) => needsChineseTitle(row) && !this.attempted.has(row.id));
      if (next === undefined) return;
      this.start(next.id);
    }
  }

  private start(paperId: number): void {
    const epoch = this.epoch;
    this.attempted.add(paperId);
    this.running += 1;
    this.states.set(paperId, { kind: 'generating' });
    this.emit();
    const current = () => epoch === this.epoch && this.mounted;
    let answer: Promise<Paper>;
    try {
      answer = this.options.generate(paperId);
    } catch (error) {
      answer = Promise.reject(error);
    }
    answer
      .then(
        (paper) => {
          if (!current()) return;
          if (needsChineseTitle(paper)) {
            this.fail(paperId, emptyTitleMessage, null);
            return;
          }
          this.states.delete(paperId);
          this.emit();
          this.options.onGenerated(paper);
        },
        (error: unknown) => {
          if (!current()) return;
          const message = error instanceof Error && error.message !== '' ? error.message : titleFailedMessage;
          this.fail(paperId, message, error instanceof ApiError ? error.status : null);
        },
      )
      .finally(() => {
        this.running -= 1;
        this.pump();
      });
  }

  private fail(paperId: number, message: string, status: number | null): void {
    this.states.set(paperId, { kind: 'failed', message, status });
    if (pauses(status)) {
      this.paused = true;
      this.message = message;
    }
    this.emit();
  }

  private emit(): void {
    this.snapshot = { states: new Map(this.states), paused: this.paused, message: this.message };
    for (const listener of this.listeners) listener();
  }
}

export interface ChineseTitleQueueView extends TitleQueueSnapshot {
  retry: (paperId: number) => void;
  resume: () => void;
}

/**
 * The queue for one list view. `onGenerated` receives each generated record; the latest callback is
 * used, so it need not be stable.
 */
export function useChineseTitleQueue(
  input: TitleQueueInput,
  onGenerated: (paper: Paper) => void,
  generate: (paperId: number) => Promise<Paper> = library.generateChineseTitle,
): ChineseTitleQueueView {
  const callbacks = useRef({ onGenerated, generate });
  callbacks.current = { onGenerated, generate };
  const [queue] = useState(
    () =>
      new ChineseTitleQueue({
        generate: (id) => callbacks.current.generate(id),
        onGenerated: (paper) => callbacks.current.onGenerated(paper),
      }),
  );
  const snapshot = useSyncExternalStore(queue.subscribe, queue.getSnapshot);

  useEffect(() => {
    queue.mount();
    return () => queue.unmount();
  }, [queue]);

  const { rows, enabled, listKey } = input;
  useEffect(() => {
    queue.update({ rows, enabled, listKey });
  }, [queue, rows, enabled, listKey]);

  return useMemo(
    () => ({ ...snapshot, retry: (id: number) => queue.retry(id), resume: () => queue.resume() }),
    [queue, snapshot],
  );
}
