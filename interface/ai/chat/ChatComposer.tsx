// The question field under the feed, with the attached passage, the length hint and send or stop.
import { type KeyboardEvent, type RefObject, useLayoutEffect } from 'react';
import { GridSpinner, Icon } from '../../foundation/widgets';
import { charCount, passageTooLarge } from './chatRules';
import type { QuestionSelection } from './chatTypes';

export const explainQuestion = '请解释这段原文的科学含义，并说明它与本文研究的关系。';
const minHeight = 48;
const maxHeight = 156;

export interface ChatComposerProps {
  question: string;
  onQuestion: (text: string) => void;
  passage: QuestionSelection | null;
  onRemovePassage: () => void;
  limit: number;
  /** The composer takes no question (not ready, no allowance, opening...). */
  disabled: boolean;
  /** A question is being answered: the button stops it. */
  running: boolean;
  stopping: boolean;
  onSend: () => void;
  onStop: () => void;
  fieldRef: RefObject<HTMLTextAreaElement | null>;
}

export function ChatComposer(props: ChatComposerProps) {
  const { question, onQuestion, passage, onRemovePassage, limit, disabled, running, stopping, onSend, onStop, fieldRef } = props;
  const length = charCount(question.trim());
  const over = length > limit;
  const tooLarge = passageTooLarge(passage);
  const canSend = !disabled && !running && !over && !tooLarge && question.trim() !== '';

  useLayoutEffect(() => {
    const field = fieldRef.current;
    if (field === null) return;
    field.style.height = 'auto';
    field.style.height = `${Math.min(maxHeight, Math.max(minHeight, field.scrollHeight))}px`;
  }, [question, fieldRef]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (canSend) onSend();
  };

  return (
    <div className="chat-composer">
      {passage !== null && (
        <div className="chat-attached">
          <div className="chat-attached-head">
            <strong>已选原文</strong>
            <span>{`第 ${passage.page} 页`}</span>
            <button type="button" className="chat-icon-button" aria-label="移除所选原文" title="移除所选原文" onClick={onRemovePassage}>
              <Icon name="x" size={14} />
            </button>
          </div>
          <p className="chat-attached-text" data-no-localize="">
            {passage.text}
          </p>
          {tooLarge ? (
            <p className="error" role="alert">
              请将选区缩小至 4 页、12,000 个字符以内。
            </p>
          ) : (
            <button type="button" className="vm-button ai-action" onClick={() => onQuestion(explainQuestion)}>
              帮我解释这段
            </button>
          )}
        </div>
      )}
      <textarea
        ref={fieldRef}
        className="chat-field"
        value={question}
        rows={1}
        aria-label="提问"
        aria-invalid={over}
        placeholder={passage !== null ? '想进一步了解这段原文的什么？' : '问一个关于本文的科学问题…'}
        disabled={disabled}
        onChange={(event) => onQuestion(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="chat-composer-foot">
        {length > limit * 0.8 ? (
          <span className={over ? 'chat-count is-invalid' : 'chat-count'}>{`${length} / ${limit}`}</span>
        ) : (
          <span className="chat-count">Enter 发送 · Shift + Enter 换行</span>
        )}
        {running ? (
          <button type="button" className="vm-button vm-button-danger" disabled={stopping} onClick={onStop}>
            {stopping && <GridSpinner size={12} />}
            <span>{stopping ? '停止中' : '停止'}</span>
          </button>
        ) : (
          <button type="button" className="vm-button vm-button-primary" disabled={!canSend} onClick={onSend}>
            发送
          </button>
        )}
      </div>
    </div>
  );
}
