// The summary tab of the study panel: the toolbar, the mode chips and the selected mode's result.
import { useRef, useState } from 'react';
import { storageKeys } from '../../foundation/storage';
import { GridSpinner } from '../../foundation/widgets';
import { AiContentView } from '../content/AiContentView';
import { FontScaleControl, useStoredFontScale } from '../FontScaleControl';
import { CopyButton, localDateTime, WordButton } from './actions';
import { type ChipInfo, ModePicker, usePickerCollapse } from './ModePicker';
import { idleRun, modeUnavailable, retiredMode, shownModes, summaryBody, summaryTexts, unavailability } from './records';
import { ReportControl } from './ReportControl';
import type { SummaryRuns } from './useSummaryRuns';

interface SummaryTabProps {
  paperId: number;
  runs: SummaryRuns;
  preferredModel: string | null | undefined;
}

export function SummaryTab({ paperId, runs, preferredModel }: SummaryTabProps) {
  const { modes, models, selected, generatingMode, panelError, start, stop, select } = runs;
  const [fontScale, setFontScale] = useStoredFontScale(storageKeys.summaryFontScale);
  const [actionError, setActionError] = useState('');
  const scroller = useRef<HTMLDivElement>(null);

  const shown = shownModes(modes, runs.runs);
  const readyModels = models.kind === 'ready' ? models.models : [];
  const chips: ChipInfo[] = shown.map((mode) => ({
    mode,
    run: runs.runs[mode.key],
    unavailable: modeUnavailable(mode.key, readyModels, preferredModel),
  }));
  const mode = shown.find((entry) => entry.key === selected);
  const title = mode?.title ?? '';
  const run = runs.runs[selected] ?? idleRun();
  const generatingHere = generatingMode === selected;
  const retired = selected === retiredMode;
  const summary = run.summary;
  const body = summaryBody(summary) || (generatingHere ? '' : run.streamText);
  const note = generatingHere ? null : unavailability(selected, models, preferredModel);
  const otherRun = generatingMode !== null && !generatingHere ? shown.find((entry) => entry.key === generatingMode) : undefined;
  const foldable = run.status === 'complete' && body !== '';
  const focusSelectedChip = () =>
    requestAnimationFrame(() => scroller.current?.parentElement?.querySelector<HTMLElement>(`[data-mode="${selected}"]`)?.focus());
  const { collapsed, expand } = usePickerCollapse(scroller, foldable, `${paperId}:${selected}`, focusSelectedChip);
  const hasResult = summary !== null || generatingHere || run.streamText !== '' || run.status === 'stopped';

  const expandAndFocus = () => {
    expand();
    focusSelectedChip();
  };

  return (
    <div className="ai-summary-tab">
      <div className="ai-summary-toolbar">
        <FontScaleControl label="总结" value={fontScale} onChange={setFontScale} />
        {generatingHere ? (
          <button type="button" className="vm-button vm-button-danger" title="终止总结" onClick={stop}>
            终止
          </button>
        ) : retired ? null : (
          <button
            type="button"
            className="vm-button vm-button-primary"
            disabled={generatingMode !== null || readyModels.length === 0 || note !== null || mode === undefined}
            title={note ?? undefined}
            onClick={() => start(selected)}
          >
            {summary !== null ? '重新生成' : '开始总结'}
          </button>
        )}
        {generatingMode !== null && !generatingHere && (
          <button type="button" className="vm-button ai-action" onClick={() => select(generatingMode)}>
            <GridSpinner size={12} />
            <span>{`${otherRun?.title || '其他模式'}生成中`}</span>
          </button>
        )}
        {summary !== null && (
          <WordButton summaryId={summary.id} filename={summary.filename} label="Word" onError={setActionError} />
        )}
      </div>
      <ModePicker chips={chips} selected={selected} collapsed={collapsed} onSelect={select} onExpand={expandAndFocus} />
      <div ref={scroller} className="ai-summary-scroll">
        {note !== null && <p className="ai-note">{note}</p>}
        {(panelError !== '' || actionError !== '') && (
          <p className="error" role="alert">
            {panelError || actionError}
          </p>
        )}
        {hasResult ? (
          <article className="ai-result" aria-busy={generatingHere}>
            <header className="ai-result-head">
              <div>
                <h3>{summary?.summary_title || title || '文献总结'}</h3>
                <p className="ai-result-meta">
                  {generatingHere
                    ? run.progress || summaryTexts.generating
                    : run.status === 'stopped'
                      ? summaryTexts.stoppedMeta
                      : localDateTime(summary?.created_at)}
                </p>
              </div>
              {(generatingHere || run.status === 'complete' || run.status === 'stopped') && (
                <span className="ai-status-chip">{generatingHere ? '生成中…' : run.status === 'stopped' ? '已终止' : '已完成'}</span>
              )}
              <div className="ai-result-actions">
                {body !== '' && !generatingHere && <CopyButton text={body} />}
                {summary !== null && !retired && !generatingHere && (
                  <button type="button" className="vm-button ai-action" disabled={generatingMode !== null || note !== null} onClick={() => start(selected)}>
                    重新生成
                  </button>
                )}
                {summary !== null && !generatingHere && <ReportControl summaryId={summary.id} />}
              </div>
            </header>
            {run.status === 'error' && run.error !== '' && <p className="error">{run.error}</p>}
            {generatingHere ? (
              <div className="ai-result-progress" role="status">
                <GridSpinner size={20} />
                <span>{run.progress || summaryTexts.generating}</span>
              </div>
            ) : (
              <div style={{ fontSize: `${fontScale}%` }}>
                <AiContentView text={body} />
              </div>
            )}
          </article>
        ) : (
          <div className="ai-empty">
            {run.status === 'error' && run.error !== '' && <p className="error">{run.error}</p>}
            <h3>{`暂未生成「${title}」`}</h3>
            <p>{mode?.description || '点击「开始总结」，结果会独立保存在当前模式中。'}</p>
            <p>每个模式的内容彼此独立，切换标签不会覆盖已经生成的结果。</p>
          </div>
        )}
      </div>
    </div>
  );
}
