// The finished translation as a document: blocks in reading order, images loading near the visible
// part, a closing button to the untouched reference list in the source, and the figure dialog. A long
// document is mounted in slices, the first at once and the rest frame by frame, so that the top of it
// paints without waiting for thousands of blocks below.
import { useEffect, useMemo, useState } from 'react';
import { DocumentBlock, type OpenFigure } from './DocumentBlocks';
import { planDocument } from './documentPlan';
import { FigureDialog } from './FigureDialog';
import { AssetSourceContext, NearbyContext, NearbyWatcher } from './lazyImages';
import type { TranslationManifest } from './records';

/** Blocks mounted with the first paint, and with each following frame. */
export const firstSlice = 60;
export const nextSlice = 250;

/** How many of `total` items are mounted: a first slice, then one more slice a frame. */
function useSlices(total: number): number {
  const [shown, setShown] = useState(Math.min(total, firstSlice));
  useEffect(() => setShown(Math.min(total, firstSlice)), [total]);
  useEffect(() => {
    if (shown >= total) return;
    const frame = requestAnimationFrame(() => setShown((count) => Math.min(total, count + nextSlice)));
    return () => cancelAnimationFrame(frame);
  }, [shown, total]);
  return shown;
}

export interface TranslatedDocumentViewProps {
  paperId: number;
  jobId: string;
  manifest: TranslationManifest;
  /** The scrolled element the look-ahead is measured against. */
  scrollRoot: HTMLElement | null;
  fontScale: number;
  onShowPage: (page: number) => void;
}

export function TranslatedDocumentView({ paperId, jobId, manifest, scrollRoot, fontScale, onShowPage }: TranslatedDocumentViewProps) {
  const items = useMemo(() => planDocument(manifest.blocks), [manifest]);
  const source = useMemo(() => ({ paperId, jobId }), [paperId, jobId]);
  const [watcher, setWatcher] = useState<NearbyWatcher | null>(null);
  const [figure, setFigure] = useState<OpenFigure | null>(null);
  const mounted = useSlices(items.length);

  useEffect(() => {
    if (scrollRoot === null) return;
    const next = new NearbyWatcher(scrollRoot);
    setWatcher(next);
    return () => next.disconnect();
  }, [scrollRoot]);

  // Another finished translation closes the figure of the earlier one.
  useEffect(() => setFigure(null), [jobId]);

  const referencesPage = manifest.preserved_from_page;
  return (
    <AssetSourceContext.Provider value={source}>
      <NearbyContext.Provider value={watcher}>
        <div className="tr-document" data-no-localize="" style={{ fontSize: `${fontScale}%` }}>
          {watcher !== null &&
            items.slice(0, mounted).map((item, index) => (
              <DocumentBlock key={'block' in item ? `${item.block.id}:${index}` : `line-${index}`} item={item} onOpen={setFigure} />
            ))}
        </div>
        {referencesPage !== null && (
          <button type="button" className="vm-button tr-references-button" onClick={() => onShowPage(referencesPage)}>
            查看原文参考文献
          </button>
        )}
        {figure !== null && <FigureDialog figure={figure} onShowPage={onShowPage} onClose={() => setFigure(null)} />}
      </NearbyContext.Provider>
    </AssetSourceContext.Provider>
  );
}
