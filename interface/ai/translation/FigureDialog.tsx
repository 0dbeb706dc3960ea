// A figure of the source at a readable size: zoom in steps of 0.5 between 1 and 4, back to fit, and a
// way back to the source page in the reader.
import { useEffect, useState } from 'react';
import { Dialog } from '../../foundation/widgets';
import type { OpenFigure } from './DocumentBlocks';

export const zoomRange = { min: 1, max: 4, step: 0.5 } as const;

export const stepZoom = (zoom: number, direction: 1 | -1) =>
  Math.min(zoomRange.max, Math.max(zoomRange.min, zoom + direction * zoomRange.step));

export const figureDialogTexts = {
  zoomOut: '缩小',
  zoomIn: '放大',
  fit: '适应窗口',
  backToSource: '回到原文',
  close: '关闭原图',
} as const;

export const sourcePageText = (page: number) => `原文第 ${page} 页`;

export interface FigureDialogProps {
  figure: OpenFigure;
  onShowPage: (page: number) => void;
  onClose: () => void;
}

export function FigureDialog({ figure, onShowPage, onClose }: FigureDialogProps) {
  const [zoom, setZoom] = useState<number>(zoomRange.min);
  useEffect(() => setZoom(zoomRange.min), [figure.url]);

  // The page behind stays where it is while the dialog is open.
  useEffect(() => {
    const { overflow } = document.body.style;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = overflow;
    };
  }, []);

  const page = figure.page;
  const percent = `${Math.round(zoom * 100)}%`;
  return (
    <Dialog
      title={<span data-no-localize="">{figure.label}</span>}
      description={page !== null ? sourcePageText(page) : undefined}
      onDismiss={onClose}
      className="tr-figure-dialog"
      initialFocus=".tr-figure-dialog-close"
    >
      <div className="tr-figure-dialog-tools" role="toolbar" aria-label={figure.label}>
        <button
          type="button"
          className="vm-button"
          aria-label={figureDialogTexts.zoomOut}
          title={figureDialogTexts.zoomOut}
          disabled={zoom <= zoomRange.min}
          onClick={() => setZoom((z) => stepZoom(z, -1))}
        >
          −
        </button>
        <button
          type="button"
          className="vm-button"
          title={figureDialogTexts.fit}
          aria-label={`${figureDialogTexts.fit} ${percent}`}
          onClick={() => setZoom(zoomRange.min)}
        >
          {percent}
        </button>
        <button
          type="button"
          className="vm-button"
          aria-label={figureDialogTexts.zoomIn}
          title={figureDialogTexts.zoomIn}
          disabled={zoom >= zoomRange.max}
          onClick={() => setZoom((z) => stepZoom(z, 1))}
        >
          +
        </button>
        {page !== null && (
          <button
            type="button"
            className="vm-button"
            onClick={() => {
              onShowPage(page);
              onClose();
            }}
          >
            {figureDialogTexts.backToSource}
          </button>
        )}
        <button type="button" className="vm-button tr-figure-dialog-close" onClick={onClose}>
          {figureDialogTexts.close}
        </button>
      </div>
      <div className="tr-figure-dialog-view">
        <img src={figure.url} alt={figure.label} style={{ width: `${zoom * 100}%` }} />
      </div>
    </Dialog>
  );
}
