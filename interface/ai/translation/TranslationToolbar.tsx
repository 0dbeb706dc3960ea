// The toolbar of the translation tab: start or stop, translating every new selection at once, the
// instant translation's layout and source visibility, and the text size. Every change is stored at once.
import { useWorkspace } from '../../library/workspace/context';
import { FontScaleControl } from '../FontScaleControl';
import { translationTexts } from './progress';
import type { TranslationPrefs } from './useTranslationPrefs';

export const toolbarTexts = {
  start: '翻译全文',
  restart: '重新翻译',
  starting: '正在启动…',
  stop: '停止翻译',
  stopping: translationTexts.stopping,
  assist: '划词即译',
  assistOn: '开启划词即译',
  assistOff: '关闭划词即译',
  layout: '原文译文布局',
  split: '左右',
  stack: '上下',
  hideSource: '隐藏原文',
  showSource: '显示原文',
} as const;

export interface ToolbarJobState {
  loaded: boolean;
  active: boolean;
  cancelling: boolean;
  hasFinished: boolean;
  pending: 'start' | 'stop' | null;
  /** A summary of the same panel is being generated. */
  summaryGenerating: boolean;
}

export interface TranslationToolbarProps {
  job: ToolbarJobState;
  prefs: TranslationPrefs;
  onStart: () => void;
  onStop: () => void;
}

function JobButton({ job, onStart, onStop }: Omit<TranslationToolbarProps, 'prefs'>) {
  if (job.active) {
    return (
      <button type="button" className="vm-button vm-button-danger" disabled={job.cancelling || job.pending !== null} onClick={onStop}>
        {job.cancelling || job.pending === 'stop' ? toolbarTexts.stopping : toolbarTexts.stop}
      </button>
    );
  }
  return (
    <button
      type="button"
      className="vm-button vm-button-primary"
      disabled={!job.loaded || job.pending !== null || job.summaryGenerating}
      onClick={onStart}
    >
      {job.pending === 'start' ? toolbarTexts.starting : job.hasFinished ? toolbarTexts.restart : toolbarTexts.start}
    </button>
  );
}

export function TranslationToolbar({ job, prefs, onStart, onStop }: TranslationToolbarProps) {
  const { translationAssistEnabled, setTranslationAssistEnabled } = useWorkspace();
  const assistLabel = translationAssistEnabled ? toolbarTexts.assistOff : toolbarTexts.assistOn;
  return (
    <div className="ai-summary-toolbar tr-toolbar">
      <JobButton job={job} onStart={onStart} onStop={onStop} />
      <button
        type="button"
        role="switch"
        aria-checked={translationAssistEnabled}
        className={`vm-button tr-switch${translationAssistEnabled ? ' is-on' : ''}`}
        aria-label={assistLabel}
        title={assistLabel}
        onClick={() => setTranslationAssistEnabled(!translationAssistEnabled)}
      >
        {toolbarTexts.assist}
      </button>
      <div className="tr-segments" role="group" aria-label={toolbarTexts.layout}>
        {(['split', 'stack'] as const).map((layout) => (
          <button
            key={layout}
            type="button"
            className={`vm-button${prefs.layout === layout ? ' is-active' : ''}`}
            aria-pressed={prefs.layout === layout}
            onClick={() => prefs.setLayout(layout)}
          >
            {toolbarTexts[layout]}
          </button>
        ))}
      </div>
      <button
        type="button"
        className="vm-button"
        onClick={() => prefs.setSourceHidden(!prefs.sourceHidden)}
      >
        {prefs.sourceHidden ? toolbarTexts.showSource : toolbarTexts.hideSource}
      </button>
      <FontScaleControl label="翻译" value={prefs.fontScale} onChange={prefs.setFontScale} />
    </div>
  );
}
