// The reader column of the reading stage: the active tab's card with the paper-list button, where the PDF
// reader goes.
import { Icon } from '../../foundation/widgets';
import { displayTitle } from '../records';
import type { OpenPaper } from './context';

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
          <h2 className="ws-reading-title" data-no-localize={restoring ? undefined : ''}>
            {restoring || paper === undefined ? restoringLabel : displayTitle(paper)}
          </h2>
          {!restoring && paper !== undefined && <p className="paper-name">{paper.filename}</p>}
          {paper?.localFile !== undefined && <LocalFileNotice />}
        </article>
      </div>
    </section>
  );
}
