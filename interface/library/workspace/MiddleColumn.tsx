// What the middle column (and the paper drawer while reading) shows: the loading and error screens of
// the start-up, then the current view.
import { GridSpinner, Icon } from '../../foundation/widgets';
import { ExtensionCenter } from '../extensions/ExtensionCenter';
import { LiteratureSearch } from '../search/LiteratureSearch';
import { PaperListView } from '../papers/PaperListView';
import type { WorkspaceView } from './context';

export const loadingLibraryText = '正在加载文献库…';
export const loadFailedTitle = '无法加载文献库';
export const networkFallbackText = '网络连接异常';

/** The summary history. Summaries are not part of this build yet, so it can only say so. */
export function HistoryView({ onOpenLibrary }: { onOpenLibrary: (() => void) | null }) {
  return (
    <section className="ws-empty-view" aria-labelledby="ws-history-title">
      <Icon name="clock" size={30} />
      <h2 id="ws-history-title">还没有总结记录。</h2>
      <p>文献总结将随后续版本提供，生成的总结会保存在这里。</p>
      {onOpenLibrary !== null && (
        <button type="button" className="vm-button vm-button-primary" onClick={onOpenLibrary}>
          打开文献库
        </button>
      )}
    </section>
  );
}

function LoadError({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <section className="ws-empty-view ws-load-error" role="alert">
      <Icon name="alert" size={30} />
      <h2>{loadFailedTitle}</h2>
      <p>{message}</p>
      <button type="button" className="vm-button vm-button-primary" onClick={onRetry}>
        重试
      </button>
    </section>
  );
}

export interface MiddleContentProps {
  loaded: boolean;
  loadError: string | null;
  onRetry: () => void;
  reviewMode: boolean;
  view: WorkspaceView;
  /** Shows the default group from the history view; null when there is no group to show. */
  onOpenLibrary: (() => void) | null;
}

export function MiddleContent({ loaded, loadError, onRetry, reviewMode, view, onOpenLibrary }: MiddleContentProps) {
  if (loadError !== null) return <LoadError message={loadError} onRetry={onRetry} />;
  if (!loaded) {
    return (
      <div className="ws-empty-view ws-loading" role="status">
        <GridSpinner />
        <p>{loadingLibraryText}</p>
      </div>
    );
  }
  // Review mode cannot be entered while the review assistant is not part of the build.
  if (reviewMode) return null;
  if (view.kind === 'group' || view.kind === 'favorites') return <PaperListView />;
  if (view.tool === 'extensions') return <ExtensionCenter />;
  if (view.tool === 'search') return <LiteratureSearch />;
  return <HistoryView onOpenLibrary={onOpenLibrary} />;
}
