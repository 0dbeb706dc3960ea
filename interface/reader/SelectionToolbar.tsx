// The toolbar over a text selection in the reader: mark colours, underline, strike-through, a note,
// translation, asking about the passage and copying it, with the note editor and the translation card
// below. While a mark or note is being stored every storing action is disabled, so that a second click
// cannot store the same marks twice.
import type { Ref } from 'react';
import { AiContentView } from '../ai/content/AiContentView';
import { Icon } from '../foundation/widgets';
import { markColourNames, maxNoteCharacters, type AnnotationKind } from './annotations';

export type TranslationCard =
  | { text: string; state: 'pending' }
  | { text: string; state: 'done'; result: string }
  | { text: string; state: 'failed'; message: string };

export interface SelectionToolbarProps {
  toolbarRef: Ref<HTMLDivElement>;
  x: number;
  y: number;
  above: boolean;
  /** The selection's text, shown in the note editor. */
  text: string;
  /** The paper is on the service, so marks and notes can be stored. */
  canMark: boolean;
  markColour: string;
  /** A mark or note is being stored. */
  storing: boolean;
  noteOpen: boolean;
  noteText: string;
  card: TranslationCard | null;
  copied: boolean;
  onMark: (kind: AnnotationKind, colour: string) => void;
  onOpenNote: () => void;
  onNoteText: (text: string) => void;
  onCancelNote: () => void;
  onSaveNote: () => void;
  onTranslate: () => void;
  onAsk: () => void;
  onCopy: () => void;
}

export function SelectionToolbar(props: SelectionToolbarProps) {
  const { canMark, markColour, storing, noteOpen, noteText, card } = props;
  return (
    <div
      ref={props.toolbarRef}
      className={props.above ? 'rd-toolbar above' : 'rd-toolbar below'}
      role="toolbar"
      aria-label="文本选区工具栏"
      aria-busy={storing}
      style={{ left: props.x, top: props.y }}
    >
      <div className="rd-toolbar-row">
        {canMark && (
          <>
            <div className="rd-swatches" role="group" aria-label="高亮颜色">
              {markColourNames.map(({ value, name }) => (
                <button
                  key={value}
                  type="button"
                  className={value === markColour ? 'rd-swatch current' : 'rd-swatch'}
                  title={`${name}高亮`}
                  aria-label={`${name}高亮`}
                  style={{ background: value }}
                  disabled={storing}
                  onClick={() => props.onMark('highlight', value)}
                />
              ))}
            </div>
            <button
              type="button"
              className="rd-tool"
              title="下划线（当前颜色）"
              aria-label="下划线（当前颜色）"
              disabled={storing}
              onClick={() => props.onMark('underline', markColour)}
            >
              <Icon name="underline" size={14} />
            </button>
            <button
              type="button"
              className="rd-tool rd-strike"
              title="删除线（当前颜色）"
              aria-label="删除线（当前颜色）"
              disabled={storing}
              onClick={() => props.onMark('strikethrough', markColour)}
            >
              <s>S</s>
            </button>
            <button type="button" className="rd-tool" title="添加注释" disabled={storing} onClick={props.onOpenNote}>
              <Icon name="pencil" size={14} />
              <span>添加注释</span>
            </button>
          </>
        )}
        <button type="button" className="rd-tool" title="翻译所选文字" onClick={props.onTranslate}>
          <Icon name="translate" size={14} />
          <span>翻译</span>
        </button>
        <button type="button" className="rd-tool" title="围绕所选原文提问" onClick={props.onAsk}>
          <span>问这段</span>
        </button>
        <button type="button" className="rd-tool" onClick={props.onCopy}>
          <Icon name={props.copied ? 'check' : 'copy'} size={14} />
          <span>{props.copied ? '已复制' : '复制'}</span>
        </button>
      </div>
      {noteOpen && (
        <div className="rd-card rd-note-editor">
          <strong>添加注释</strong>
          <p className="rd-card-quote" data-no-localize="">
            {props.text}
          </p>
          <textarea
            value={noteText}
            maxLength={maxNoteCharacters}
            placeholder="输入注释内容…"
            aria-label="输入注释内容…"
            onChange={(event) => props.onNoteText(event.target.value)}
          />
          <div className="rd-card-actions">
            <button type="button" className="vm-button" onClick={props.onCancelNote}>
              取消
            </button>
            <button
              type="button"
              className="vm-button primary"
              disabled={storing || noteText.trim() === ''}
              onClick={props.onSaveNote}
            >
              保存注释
            </button>
          </div>
        </div>
      )}
      {card !== null && (
        <div className="rd-card rd-translation-card">
          <strong>翻译</strong>
          <p className="rd-card-quote" data-no-localize="">
            {card.text}
          </p>
          {card.state === 'pending' && <p className="rd-muted">翻译中…</p>}
          {card.state === 'done' && (
            <div className="rd-translation" data-no-localize="">
              <AiContentView text={card.result} flavour="translation" />
            </div>
          )}
          {card.state === 'failed' && (
            <p className="rd-error" role="alert">
              {card.message}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
