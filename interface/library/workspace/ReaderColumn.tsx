// The reader column of the reading stage: the PDF reader of the active tab, loaded as its own chunk.
// While the tab's record is still being restored it shows a card with the paper-list button.
import { lazy, Suspense } from 'react';
import { Icon } from '../../foundation/widgets';
import type { OpenPaper } from './context';

const PdfReader = lazy(() => import('../../reader/PdfReader').then((module) => ({ default: module.PdfReader })));

export const restoringLabel = '正在恢复文献…';
export const localFileNotice = {
  title: '正在同步到云端…',
  detail: 'PDF 已从本地打开，上传完成后即可总结和翻译。',
} as const;

export function LocalFileNotice() {
  return (
    <div className="ws-local-notice" role="status">
      <strong>{localFileNotice.title}</strong>
      <p>{localFileNotice.detail}</p>
    </div>
  );
}

export interface ReaderColumnProps {
  /** The active tab; undefined while its record is still missing. */
  paper: OpenPaper | undefined;
  /** The tab's record is still being fetched. */
  restoring: boolean;
  papersOpen: boolean;
  onTogglePapers: () => void;
}

export function ReaderColumn({ paper, restoring, papersOpen, onTogglePapers }: ReaderColumnProps) {
  if (paper !== undefined && !restoring) {
    return (
      <section className="ws-reader" aria-label="阅读器">
        <Suspense
          fallback={
            <div className="ws-reader-body" role="status">
              正在加载 PDF…
            </div>
          }
        >
          <PdfReader key={paper.id} paper={paper.id} localFile={paper.localFile} />
        </Suspense>
      </section>
    );
  }
  return (
    <section className="ws-reader" aria-label="阅读器">
      <div className="ws-reader-toolbar">
        <button type="button" className="ws-reader-menu" aria-expanded={papersOpen} onClick={onTogglePapers}>
          <Icon name="menu" size={16} />
          <span>文件列表</span>
        </button>
      </div>
      <div className="ws-reader-body">
        <article className="ws-reading-card">
          <Icon name="fileText" size={28} />
          <h2 className="ws-reading-title">{restoringLabel}</h2>
        </article>
      </div>
    </section>
  );
}
