// The reader's side panel listing a paper's marks, filterable by kind; a click jumps to the mark.
import { useMemo, useState } from 'react';
import { Icon } from '../foundation/widgets';
import { annotationKinds, kindLabels, sortAnnotations, type Annotation, type AnnotationKind } from './annotations';

export const emptyPanelText = '选中文字后可添加高亮、下划线、删除线或注释，内容会集中显示在这里。';

type Filter = 'all' | AnnotationKind;

export interface AnnotationsPanelProps {
  annotations: readonly Annotation[];
  width: number;
  onClose: () => void;
  onJump: (annotation: Annotation) => void;
}

export function AnnotationsPanel({ annotations, width, onClose, onJump }: AnnotationsPanelProps) {
  const [filter, setFilter] = useState<Filter>('all');
  const sorted = useMemo(() => sortAnnotations(annotations), [annotations]);
  const shown = filter === 'all' ? sorted : sorted.filter((a) => a.kind === filter);
  const count = (kind: Filter) => (kind === 'all' ? annotations.length : annotations.filter((a) => a.kind === kind).length);
  const filters: { key: Filter; label: string }[] = [
    { key: 'all', label: '全部' },
    ...annotationKinds.map((kind) => ({ key: kind, label: kindLabels[kind] })),
  ];

  return (
    <aside className="rd-side rd-annotations" aria-label="标注摘要" style={{ width }}>
      <div className="rd-side-head">
        <strong>标注</strong>
        <span className="rd-side-count">{annotations.length}</span>
        <button type="button" className="rd-icon-button" title="隐藏标注" aria-label="隐藏标注" onClick={onClose}>
          <Icon name="x" size={14} />
        </button>
      </div>
      <div className="rd-filter" role="group" aria-label="按标注类型分类">
        {filters.map(({ key, label }) => (
          <button
            key={key}
            type="button"
            className={filter === key ? 'rd-filter-button active' : 'rd-filter-button'}
            aria-pressed={filter === key}
            onClick={() => setFilter(key)}
          >
            {label} <span className="rd-filter-count">{count(key)}</span>
          </button>
        ))}
      </div>
      {annotations.length === 0 ? (
        <p className="rd-side-empty">{emptyPanelText}</p>
      ) : shown.length === 0 ? (
        <p className="rd-side-empty">{`暂无${kindLabels[filter as AnnotationKind]}标注。`}</p>
      ) : (
        <ul className="rd-annotation-list">
          {shown.map((annotation) => (
            <li key={annotation.id}>
              <button
                type="button"
                className="rd-annotation-item"
                style={{ borderLeftColor: annotation.color }}
                onClick={() => onJump(annotation)}
              >
                <span className="rd-annotation-meta">
                  <span className="rd-annotation-kind" style={{ color: annotation.color }}>
                    {kindLabels[annotation.kind]}
                  </span>
                  <span>{`第 ${annotation.page} 页`}</span>
                </span>
                {annotation.text.trim() !== '' ? (
                  <span className="rd-annotation-text" data-no-localize="">
                    {annotation.text}
                  </span>
                ) : (
                  <span className="rd-annotation-text rd-muted">未保存文字内容</span>
                )}
                {annotation.kind === 'note' && annotation.comment !== null && (
                  <span className="rd-annotation-comment" data-no-localize="">
                    {annotation.comment}
                  </span>
                )}
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
