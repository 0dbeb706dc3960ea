// The instant translation box of the translation tab: the passage handed over from the reader, machine
// or AI translated by its length and content. Each hand-off (snippet id and mode) is translated once;
// only the latest request may change the box.
import { useEffect, useRef, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { GridSpinner } from '../../foundation/widgets';
import { useWorkspace } from '../../library/workspace/context';
import { chooseSnippetMode, type SnippetMode } from '../../reader/snippetMode';
import { translationOf } from '../../reader/readerHelpers';
import { AiContentView } from '../content/AiContentView';
import { failureText } from './records';
import type { TranslationPrefs } from './useTranslationPrefs';

export const snippetTexts = {
  title: '即时翻译',
  ai: 'AI 翻译',
  machine: '机器翻译',
  source: '原文',
  translation: '译文',
  pending: '翻译中…',
  failed: '翻译失败',
} as const;

type SnippetView = { key: string; source: string; mode: SnippetMode } & (
  | { state: 'pending' }
  | { state: 'done'; text: string }
  | { state: 'failed'; message: string }
);

// Hand-offs already translated (or on their way), and the last finished box, kept across the panel
// being closed and opened again; a hand-off whose answer never came may be translated again.
const handled = new Set<string>();
let lastFinished: SnippetView | null = null;

const snippetKey = (id: number, mode: SnippetMode) => `${id}:${mode}`;

export function SnippetTranslation({ prefs }: { prefs: TranslationPrefs }) {
  const { snippet, refreshUsage } = useWorkspace();
  const [view, setView] = useState<SnippetView | null>(() => {
    if (snippet === null || lastFinished === null) return null;
    return lastFinished.key === snippetKey(snippet.id, chooseSnippetMode(snippet.text)) ? lastFinished : null;
  });
  const latest = useRef(0);
  const usage = useRef(refreshUsage);
  usage.current = refreshUsage;

  useEffect(() => {
    if (snippet === null || snippet.text.trim() === '') return;
    const mode = chooseSnippetMode(snippet.text);
    const key = snippetKey(snippet.id, mode);
    if (handled.has(key)) return;
    handled.add(key);
    const ticket = ++latest.current;
    const source = snippet.text;
    let answered = false;
    const finish = (next: SnippetView) => {
      answered = true;
      lastFinished = next;
      if (ticket === latest.current) setView(next);
    };
    setView({ key, source, mode, state: 'pending' });
    api.translateSnippet(source, mode).then(
      (raw) => {
        const result = translationOf(raw);
        // An answer in another mode than asked for is not this passage's translation.
        if (result === null || result.mode !== mode) finish({ key, source, mode, state: 'failed', message: snippetTexts.failed });
        else {
          finish({ key, source, mode, state: 'done', text: result.text });
          if (mode === 'ai') usage.current();
        }
      },
      (failure: unknown) => {
        if (isAbortError(failure)) return;
        finish({ key, source, mode, state: 'failed', message: failureText(failure) || snippetTexts.failed });
      },
    );
    return () => {
      if (!answered) handled.delete(key);
    };
  }, [snippet]);

  if (view === null) return null;
  const stacked = prefs.layout === 'stack';
  return (
    <section className={`tr-snippet${stacked ? ' is-stacked' : ''}`} aria-label={snippetTexts.title} style={{ fontSize: `${prefs.fontScale}%` }}>
      <header className="tr-snippet-head">
        <strong>{snippetTexts.title}</strong>
        <span className="ai-status-chip">{view.mode === 'ai' ? snippetTexts.ai : snippetTexts.machine}</span>
      </header>
      <div className="tr-snippet-body">
        {!prefs.sourceHidden && (
          <>
            <div className="tr-snippet-part">
              <span className="tr-snippet-label">{snippetTexts.source}</span>
              <AiContentView className="tr-snippet-source" text={view.source} flavour="translation" />
            </div>
            <span className="tr-snippet-arrow" aria-hidden="true">
              {stacked ? '↓' : '→'}
            </span>
          </>
        )}
        <div className="tr-snippet-part" aria-live="polite">
          <span className="tr-snippet-label">{snippetTexts.translation}</span>
          {view.state === 'pending' && (
            <p className="tr-loading">
              <GridSpinner size={12} />
              <span>{snippetTexts.pending}</span>
            </p>
          )}
          {view.state === 'done' && <AiContentView className="tr-snippet-result" text={view.text} flavour="translation" />}
          {view.state === 'failed' && (
            <p className="error" role="alert">
              {view.message}
            </p>
          )}
        </div>
      </div>
    </section>
  );
}
