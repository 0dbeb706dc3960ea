// The study column beside the reader: the tabs "总结", "翻译" and "问答" over the open paper. The summary
// states live here so that they survive tab switches.
import { type KeyboardEvent, useId, useRef } from 'react';
import { useAuth } from '../foundation/session';
import { type StudyTab, useWorkspace } from '../library/workspace/context';
import { PaperChatPanel } from './chat/PaperChatPanel';
import { SummaryTab } from './summary/SummaryTab';
import { TranslationTab } from './translation/TranslationTab';
import { useSummaryRuns } from './summary/useSummaryRuns';
import './ai.css';

export const studyTabs: { key: StudyTab; label: string }[] = [
  { key: 'summary', label: '总结' },
  { key: 'translate', label: '翻译' },
  { key: 'chat', label: '问答' },
];

/** The tab the arrow, Home and End keys move to from `current`, or null for other keys. */
export function tabAfterKey(key: string, current: StudyTab): StudyTab | null {
  const at = studyTabs.findIndex((tab) => tab.key === current);
  const count = studyTabs.length;
  const index =
    key === 'ArrowRight' ? (at + 1) % count : key === 'ArrowLeft' ? (at - 1 + count) % count : key === 'Home' ? 0 : key === 'End' ? count - 1 : -1;
  return index < 0 ? null : (studyTabs[index]?.key ?? null);
}

export function StudyPanel({ paperId }: { paperId: number }) {
  const { user } = useAuth();
  const { studyTab, setStudyTab, translationMode } = useWorkspace();
  const runs = useSummaryRuns(paperId, user?.id ?? null, user?.preferred_model);
  const baseId = useId();
  const listRef = useRef<HTMLDivElement>(null);

  const onKeyDown = (event: KeyboardEvent) => {
    const next = tabAfterKey(event.key, studyTab);
    if (next === null) return;
    event.preventDefault();
    setStudyTab(next);
    listRef.current?.querySelector<HTMLElement>(`[data-tab="${next}"]`)?.focus();
  };

  return (
    <section className="ai-study" aria-label="学习栏">
      <div ref={listRef} className="ai-study-tabs" role="tablist" aria-label="文章阅读工具" onKeyDown={onKeyDown}>
        {studyTabs.map((tab) => (
          <button
            key={tab.key}
            type="button"
            role="tab"
            id={`${baseId}-${tab.key}`}
            data-tab={tab.key}
            aria-selected={studyTab === tab.key}
            aria-controls={`${baseId}-${tab.key}-panel`}
            tabIndex={studyTab === tab.key ? 0 : -1}
            className={`ai-study-tab${studyTab === tab.key ? ' is-active' : ''}`}
            onClick={() => setStudyTab(tab.key)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      {studyTabs.map((tab) =>
        tab.key === studyTab || tab.key === 'chat' ? (
          <div
            key={tab.key}
            id={`${baseId}-${tab.key}-panel`}
            role="tabpanel"
            aria-labelledby={`${baseId}-${tab.key}`}
            hidden={tab.key !== studyTab}
            className="ai-study-body"
          >
            {tab.key === 'summary' ? (
              <SummaryTab paperId={paperId} runs={runs} preferredModel={user?.preferred_model} />
            ) : tab.key === 'translate' ? (
              <TranslationTab
                key={`${paperId}:${translationMode}`}
                paperId={paperId}
                mode={translationMode}
                summaryGenerating={runs.generatingMode !== null}
              />
            ) : (
              <PaperChatPanel paperId={paperId} />
            )}
          </div>
        ) : null,
      )}
    </section>
  );
}
