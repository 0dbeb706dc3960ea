// The finished translation as a document: blocks in reading order, images loading near the visible
// part, a closing button to the untouched reference list in the source, and the figure dialog.
import { useEffect, useMemo, useState } from 'react';
import { DocumentBlock, type OpenFigure } from './DocumentBlocks';
import { planDocument } from './documentPlan';
import { FigureDialog } from './FigureDialog';
import { AssetSourceContext, NearbyContext, NearbyWatcher } from './lazyImages';
import type { TranslationManifest } from './records';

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
            items.map((item, index) => (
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
