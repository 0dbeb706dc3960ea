// The reader's toolbar: the paper drawer toggle, the title, the panel toggles, zoom, share, download and close.
import { Icon } from '../foundation/widgets';
import { ShareButton } from './share/ShareButton';
import type { PanelState } from './settings';

export interface ReaderHeadProps {
  title: string;
  papersCollapsed: boolean;
  onTogglePapers: () => void;
  panels: PanelState;
  onToggleThumbnails: () => void;
  /** Whether the paper is on the service (marks exist only then). */
  uploaded: boolean;
  onToggleAnnotations: () => void;
  scale: number;
  onZoom: (step: number) => void;
  onResetZoom: () => void;
  ready: boolean;
  onFitWidth: () => void;
  /** The service's record of the paper when it can be shared (never for a local file). */
  shareable: { id: number; filename: string } | null;
  canDownload: boolean;
  downloading: boolean;
  onDownload: () => void;
  onClose: () => void;
}

export function ReaderHead(props: ReaderHeadProps) {
  const { panels, scale } = props;
  return (
    <header className="rd-head">
      <button
        type="button"
        className="rd-icon-button"
        title={props.papersCollapsed ? '显示文件列表' : '隐藏文件列表'}
        aria-label={props.papersCollapsed ? '显示文件列表' : '隐藏文件列表'}
        onClick={props.onTogglePapers}
      >
        <Icon name="menu" size={16} />
      </button>
      <h2 className="rd-title" title={props.title} data-no-localize="">
        {props.title}
      </h2>
      <button
        type="button"
        className={panels.thumbnails ? 'rd-tool active' : 'rd-tool'}
        aria-pressed={panels.thumbnails}
        title={panels.thumbnails ? '隐藏页面缩略图' : '显示页面缩略图'}
        onClick={props.onToggleThumbnails}
      >
        页面
      </button>
      {props.uploaded && (
        <button
          type="button"
          className={panels.annotations ? 'rd-tool active' : 'rd-tool'}
          aria-pressed={panels.annotations}
          title={panels.annotations ? '隐藏笔记与标注' : '显示笔记与标注'}
          onClick={props.onToggleAnnotations}
        >
          标注
        </button>
      )}
      <div className="rd-zoom" role="group" aria-label="PDF 缩放控件">
        <button type="button" className="rd-tool" title="缩小" aria-label="缩小" disabled={scale <= 0.5} onClick={() => props.onZoom(-0.1)}>
          −
        </button>
        <button type="button" className="rd-tool rd-zoom-value" title="重置为 100%" onClick={props.onResetZoom}>
          {`${Math.round(scale * 100)}%`}
        </button>
        <button type="button" className="rd-tool" title="放大" aria-label="放大" disabled={scale >= 3} onClick={() => props.onZoom(0.1)}>
          +
        </button>
        <button type="button" className="rd-tool" title="适应可用宽度" disabled={!props.ready} onClick={props.onFitWidth}>
          适宽
        </button>
      </div>
      {props.shareable !== null && <ShareButton paper={props.shareable} />}
      {props.canDownload && (
        <button type="button" className="rd-tool" title="下载" disabled={props.downloading} onClick={props.onDownload}>
          <Icon name="download" size={14} />
          <span>下载</span>
        </button>
      )}
      <button
        type="button"
        className="rd-icon-button"
        title="关闭当前文献标签"
        aria-label="关闭当前文献标签"
        onClick={props.onClose}
      >
        <Icon name="x" size={16} />
      </button>
    </header>
  );
}
