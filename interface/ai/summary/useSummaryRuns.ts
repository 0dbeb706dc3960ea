// The summary runs of the paper open in the study panel: the modes and models read when the panel opens
// for a paper, the paper's latest summary, one run at a time over the summary stream, and stop.
// A run token makes every late callback of a stopped, replaced or abandoned run a no-op.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { library } from '../../library/library';
import { messageOf } from '../../library/feedback';
import { useWorkspace } from '../../library/workspace/context';
import {
  chooseModel,
  defaultMode,
  idleRun,
  type ModelsState,
  readModels,
  readModes,
  retiredMode,
  type Summary,
  summaryBody,
  summaryModeOf,
  type SummaryMode,
  type SummaryRunState,
  summaryTexts,
  unavailability,
} from './records';

export interface SummaryRuns {
  modes: SummaryMode[];
  models: ModelsState;
  runs: Record<string, SummaryRunState>;
  selected: string;
  select: (mode: string) => void;
  generatingMode: string | null;
  /** The panel's error line (a paper that could not be read, a mode that cannot run). */
  panelError: string;
  start: (mode: string) => void;
  stop: () => void;
}

export function useSummaryRuns(paperId: number, userId: number | null, preferredModel: string | null | undefined): SummaryRuns {
  const { bumpData, refreshUsage, reloadGroups, setPaperGenerating } = useWorkspace();
  const [modes, setModes] = useState<SummaryMode[]>([]);
  const [models, setModels] = useState<ModelsState>({ kind: 'loading' });
  const [runs, setRuns] = useState<Record<string, SummaryRunState>>({});
  const [selected, setSelected] = useState(defaultMode);
  const [generatingMode, setGeneratingMode] = useState<string | null>(null);
  const [panelError, setPanelError] = useState('');
  const token = useRef(0);
  const controller = useRef<AbortController | null>(null);
  const generatingRef = useRef<string | null>(null);
  generatingRef.current = generatingMode;

  const patch = useCallback((mode: string, change: Partial<SummaryRunState>) => {
    setRuns((all) => ({ ...all, [mode]: { ...(all[mode] ?? idleRun()), ...change } }));
  }, []);

  // Opening the panel for a paper (or for another user) starts from nothing.
  useEffect(() => {
    controller.current?.abort();
    controller.current = null;
    token.current += 1;
    setRuns({});
    setSelected(defaultMode);
    setGeneratingMode(null);
    setPanelError('');
    setModels({ kind: 'loading' });
    const loads = new AbortController();
    const { signal } = loads;
    const live = () => !signal.aborted;

    api.listModels(signal).then(
      (value) => live() && setModels({ kind: 'ready', models: readModels(value) }),
      (error: unknown) => live() && !isAbortError(error) && setModels({ kind: 'failed' }),
    );
    api.listSummaryModes(signal).then(
      (value) => {
        if (!live()) return;
        const list = readModes(value);
        setModes(list);
        setRuns((all) => Object.fromEntries([...Object.entries(all), ...list.filter((m) => !all[m.key]).map((m) => [m.key, idleRun()])]));
        setSelected((current) =>
          current === retiredMode || list.some((m) => m.key === current) ? current : (list[0]?.key ?? current),
        );
      },
      (error: unknown) => live() && !isAbortError(error) && setModes([]),
    );
    library.getPaper(paperId, signal).then(
      async (paper) => {
        if (!live() || !paper.has_summary || paper.summary_id === null || paper.summary_id === undefined) return;
        try {
          const summary = await api.getSummary<Summary>(paper.summary_id, signal);
          if (!live() || generatingRef.current !== null || !summary) return;
          const mode = summaryModeOf(summary);
          patch(mode, { summary, streamText: summaryBody(summary), status: 'complete', progress: '', error: '' });
          setSelected(mode);
        } catch {
          // The latest summary is a convenience: without it the mode simply starts idle.
        }
      },
      (error: unknown) => live() && !isAbortError(error) && setPanelError(messageOf(error, '加载文献失败')),
    );
    return () => {
      loads.abort();
      controller.current?.abort();
      controller.current = null;
      token.current += 1;
    };
  }, [paperId, userId, patch]);

  // The workspace's leave guard holds leaving a paper while its summary is generating.
  useEffect(() => {
    setPaperGenerating(paperId, generatingMode !== null);
  }, [paperId, generatingMode, setPaperGenerating]);
  useEffect(() => () => setPaperGenerating(paperId, false), [paperId, setPaperGenerating]);

  const afterRun = useCallback(() => {
    refreshUsage();
  }, [refreshUsage]);

  const start = useCallback(
    (mode: string) => {
      if (generatingRef.current !== null || mode === retiredMode) return;
      const blocked = unavailability(mode, models, preferredModel);
      const model = models.kind === 'ready' ? chooseModel(mode, models.models, preferredModel) : null;
      if (blocked !== null || model === null) {
        if (blocked !== null) setPanelError(blocked);
        return;
      }
      setPanelError('');
      token.current += 1;
      const mine = token.current;
      const abort = new AbortController();
      controller.current = abort;
      generatingRef.current = mode;
      setGeneratingMode(mode);
      patch(mode, { status: 'generating', progress: summaryTexts.preparing, streamText: '', summary: null, error: '' });
      const current = () => token.current === mine;
      api
        .summarizePaperStream<Summary>(paperId, {
          model: model.model,
          summaryType: mode,
          signal: abort.signal,
          onStatus: (message) => current() && patch(mode, { progress: message }),
          onDelta: (content) => {
            if (current()) setRuns((all) => {
              const run = all[mode] ?? idleRun();
              return { ...all, [mode]: { ...run, streamText: run.streamText + content } };
            });
          },
        })
        .then(
          (summary) => {
            if (!current()) return;
            patch(mode, { status: 'complete', summary, streamText: summaryBody(summary), progress: '', error: '' });
            bumpData();
            reloadGroups().catch(() => undefined);
          },
          (error: unknown) => {
            if (!current()) return;
            if (isAbortError(error)) patch(mode, { status: 'stopped', progress: summaryTexts.stopped });
            else patch(mode, { status: 'error', progress: '', error: messageOf(error, summaryTexts.failed) });
          },
        )
        .finally(() => {
          afterRun();
          if (!current()) return;
          generatingRef.current = null;
          setGeneratingMode(null);
          controller.current = null;
        });
    },
    [models, preferredModel, paperId, patch, bumpData, reloadGroups, afterRun],
  );

  const stop = useCallback(() => {
    const mode = generatingRef.current;
    controller.current?.abort();
    controller.current = null;
    token.current += 1;
    generatingRef.current = null;
    setGeneratingMode(null);
    if (mode !== null) patch(mode, { status: 'stopped', progress: summaryTexts.stopped });
  }, [patch]);

  return { modes, models, runs, selected, select: setSelected, generatingMode, panelError, start, stop };
}
