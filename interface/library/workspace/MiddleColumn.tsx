// What the middle column (and the paper drawer while reading) shows: the loading and error screens of
// the start-up, then the current view.
import { lazy, Suspense } from 'react';
import { GridSpinner, Icon } from '../../foundation/widgets';
import { ExtensionCenter } from '../extensions/ExtensionCenter';
import { LiteratureSearch } from '../search/LiteratureSearch';
import { PaperListView } from '../papers/PaperListView';
import type { WorkspaceView } from './context';

export const loadingLibraryText = '正在加载文献库…';
export const loadFailedTitle = '无法加载文献库';
export const networkFallbackText = '网络连接异常';

/** The summary history, loaded as its own chunk with the AI renderer. */
const SummaryHistory = lazy(() => import('../../ai/history/SummaryHistory').then((module) => ({ default: module.SummaryHistory })));

export function HistoryView({ onOpenLibrary }: { onOpenLibrary: (() => void) | null }) {
  return (
    <Suspense fallback={<GridSpinner />}>
      <SummaryHistory onOpenLibrary={onOpenLibrary} />
    </Suspense>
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
