// One message of the chat feed: the author and tags, a question's passage chip, the content with its
// citation buttons, the evidence list and the actions of an answer.
import { useEffect, useRef, useState } from 'react';
import { GridSpinner, Icon } from '../../foundation/widgets';
import { AiContentView } from '../content/AiContentView';
import { copiedText, shownContent } from './chatRules';
import type { ChatCitation, ChatMessage, QuestionSelection } from './chatTypes';

export interface ChatMessageItemProps {
  message: ChatMessage;
  author: string;
  statusLine: string;
  language: 'zh' | 'en';
  /** Retry is offered (nothing runs and a question precedes the answer). */
  canRetry: boolean;
  onCitation: (citation: ChatCitation) => void;
  onPassage: (selection: QuestionSelection) => void;
  onRetry: () => void;
}

const copiedMs = 1800;

function CopyAnswer({ text }: { text: string }) {
  const [state, setState] = useState<'idle' | 'copied' | 'failed'>('idle');
  const timer = useRef(0);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const copy = async () => {
    let next: 'copied' | 'failed' = 'copied';
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      next = 'failed';
    }
    setState(next);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setState('idle'), copiedMs);
  };
  return (
    <>
      <button type="button" className="vm-button ai-action" onClick={() => void copy()}>
        <Icon name={state === 'copied' ? 'check' : 'copy'} size={14} />
        <span>{state === 'copied' ? '已复制' : '复制'}</span>
      </button>
      {state === 'failed' && (
        <span className="error" role="alert">
          复制失败，请选中文字后复制。
        </span>
      )}
    </>
  );
}

function Evidence({ citations, onCitation }: { citations: ChatCitation[]; onCitation: (citation: ChatCitation) => void }) {
  return (
    <details className="chat-evidence">
      <summary>
        <span>原文依据</span> <span className="chat-evidence-count">{`${citations.length} 处`}</span>
      </summary>
      <ol>
        {citations.map((citation) => (
          <li key={citation.id}>
            <button type="button" className="chat-evidence-item" onClick={() => onCitation(citation)} disabled={citation.page < 1}>
              <span className="chat-evidence-id">{`[${citation.id}]`}</span>
              <span className="chat-evidence-page">{`PDF 第 ${citation.page} 页`}</span>
              {citation.section !== undefined && (
                <span className="chat-evidence-section" data-no-localize="">
                  {citation.section}
                </span>
              )}
              <q data-no-localize="">
                {citation.quote}
              </q>
            </button>
          </li>
        ))}
      </ol>
    </details>
  );
}

export function ChatMessageItem({ message, author, statusLine, language, canRetry, onCitation, onPassage, onRetry }: ChatMessageItemProps) {
  const answer = message.role === 'assistant';
  const content = shownContent(message);
  const ids = new Set(message.citations.map((citation) => citation.id));
  const showCitation = (id: string) => {
    const citation = message.citations.find((entry) => entry.id === id);
    if (citation !== undefined) onCitation(citation);
  };
  const selection = message.selection;
  return (
    <article className={`chat-message chat-message-${message.role}`} aria-busy={message.status === 'pending'}>
      <header className="chat-message-head">
        <span className="chat-author" data-no-localize={answer ? undefined : ""}>
          {author}
        </span>
        {answer && message.status === 'complete' && <span className="chat-tag">基于本文</span>}
        {answer && message.status === 'refused' && <span className="chat-tag chat-tag-refused">问答范围提示</span>}
      </header>
      {selection !== null && selection.text.trim() !== '' && (
        <button type="button" className="chat-passage-chip" onClick={() => onPassage(selection)}>
          <span className="chat-passage-text" data-no-localize="">
            {selection.text}
          </span>
          <span className="chat-passage-page">{`P${selection.page}`}</span>
        </button>
      )}
      {message.status === 'pending' ? (
        <div className="chat-pending" role="status">
          <GridSpinner size={16} />
          <span>{statusLine || '正在核对文章依据…'}</span>
        </div>
      ) : answer ? (
        content !== '' && (
          <div data-no-localize="">
            <AiContentView text={content} citationIds={ids} onCitation={showCitation} className="chat-answer" />
          </div>
        )
      ) : (
        <p className="chat-question" data-no-localize="">
          {message.content}
        </p>
      )}
      {answer && message.status === 'stopped' && <p className="chat-note">回答已停止，可重新提问。</p>}
      {answer && message.status === 'error' && <p className="chat-note error">这次回答未完成，请重试。</p>}
      {answer && message.citations.length > 0 && <Evidence citations={message.citations} onCitation={onCitation} />}
      {answer && message.status !== 'pending' && (content !== '' || canRetry) && (
        <div className="chat-actions">
          {content !== '' && <CopyAnswer text={copiedText(content, message.citations, language)} />}
          {canRetry && (message.status === 'error' || message.status === 'stopped') && (
            <button type="button" className="vm-button ai-action" onClick={onRetry}>
              <Icon name="refresh" size={14} />
              <span>重试</span>
            </button>
          )}
        </div>
      )}
    </article>
  );
}
