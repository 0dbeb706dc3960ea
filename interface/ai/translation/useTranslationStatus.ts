// The state of one paper's full-text translation: status reads (every 1500 ms while a job runs, every
// 8 s after a failed read), start and stop. Every start and stop takes a new request generation, so a
// status answer that was on its way meanwhile is dropped; a start or stop in flight blocks the other.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isAbortError, translationDocumentApi } from '../../foundation/api';
import { useWorkspace } from '../../library/workspace/context';
import { translationTexts } from './progress';
import {
  afterStart,
  afterStop,
  emptyDocumentState,
  failureText,
  isActiveJob,
  parseDocumentState,
  parseJob,
  type TranslationDocumentState,
} from './records';

export const activePollMs = 1500;
export const failedPollMs = 8000;
const actionErrorMs = 3600;

export type PendingAction = 'start' | 'stop' | null;

export interface TranslationStatus {
  state: TranslationDocumentState;
  loaded: boolean;
  /** The last status read failed; shown with "重试". */
  readError: string;
  /** A start or stop failed (vanishes after a while). */
  actionError: string;
  pending: PendingAction;
  start: () => void;
  stop: () => void;
  retry: () => void;
}

export function useTranslationStatus(paperId: number, mode: string): TranslationStatus {
  const { refreshUsage, bumpData, reloadGroups } = useWorkspace();
  const [state, setState] = useState<TranslationDocumentState>(emptyDocumentState);
  const [loaded, setLoaded] = useState(false);
  const [readError, setReadError] = useState('');
  const [actionError, setActionError] = useState('');
  const [pending, setPending] = useState<PendingAction>(null);

  const generation = useRef(0);
  const reading = useRef<AbortController | null>(null);
  const timer = useRef<number | null>(null);
  const seenReady = useRef<string | null | undefined>(undefined);
  const pendingRef = useRef<PendingAction>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const loadedRef = useRef(false);
  const alive = useRef(true);
  const after = useRef({ refreshUsage, bumpData, reloadGroups });
  after.current = { refreshUsage, bumpData, reloadGroups };

  const cancelRead = useCallback(() => {
    reading.current?.abort();
    reading.current = null;
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const read = useCallback(() => {
    cancelRead();
    const ticket = generation.current;
    const controller = new AbortController();
    reading.current = controller;
    const current = () => alive.current && !controller.signal.aborted && ticket === generation.current;
    const again = (ms: number) => {
      timer.current = window.setTimeout(() => read(), ms);
    };
    translationDocumentApi.get(paperId, mode, controller.signal).then(
      (raw) => {
        if (!current()) return;
        const next = parseDocumentState(raw, mode);
        const readyId = next.last_ready?.id ?? null;
        if (seenReady.current !== undefined && readyId !== null && readyId !== seenReady.current) {
          after.current.refreshUsage();
          after.current.bumpData();
          after.current.reloadGroups().catch(() => undefined);
        }
        seenReady.current = readyId;
        loadedRef.current = true;
        setState(next);
        setLoaded(true);
        setReadError('');
        if (isActiveJob(next.active_job)) again(activePollMs);
      },
      (failure: unknown) => {
        if (!current() || isAbortError(failure)) return;
        setReadError(failureText(failure) || translationTexts.statusFailed);
        again(failedPollMs);
      },
    );
  }, [paperId, mode, cancelRead]);

  useEffect(() => {
    alive.current = true;
    read();
    return () => {
      alive.current = false;
      cancelRead();
    };
  }, [read, cancelRead]);

  useEffect(() => {
    if (actionError === '') return;
    const id = window.setTimeout(() => setActionError(''), actionErrorMs);
    return () => window.clearTimeout(id);
  }, [actionError]);

  const act = useCallback(
    (kind: 'start' | 'stop', send: () => Promise<unknown>, apply: (job: NonNullable<ReturnType<typeof parseJob>>) => void, fallback: string) => {
      pendingRef.current = kind;
      setPending(kind);
      setActionError('');
      generation.current += 1;
      cancelRead();
      send()
        .then(
          (raw) => {
            const job = parseJob(raw);
            if (alive.current && job !== null) apply(job);
          },
          (failure: unknown) => {
            if (alive.current && !isAbortError(failure)) setActionError(failureText(failure) || fallback);
          },
        )
        .finally(() => {
          pendingRef.current = null;
          if (!alive.current) return;
          setPending(null);
          read();
        });
    },
    [cancelRead, read],
  );

  const start = useCallback(() => {
    if (pendingRef.current !== null || !loadedRef.current || isActiveJob(stateRef.current.active_job)) return;
    act(
      'start',
      () => translationDocumentApi.create(paperId, mode),
      (job) => setState((previous) => afterStart(previous, job, mode)),
      translationTexts.startFailed,
    );
  }, [act, paperId, mode]);

  const stop = useCallback(() => {
    const job = stateRef.current.active_job;
    if (pendingRef.current !== null || !isActiveJob(job) || job.status === 'cancelling') return;
    act(
      'stop',
      () => translationDocumentApi.cancel(paperId, job.id),
      (answer) => setState((previous) => afterStop(previous, answer)),
      translationTexts.stopFailed,
    );
  }, [act, paperId]);

  return { state, loaded, readError, actionError, pending, start, stop, retry: read };
}
