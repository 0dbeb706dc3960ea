// The pieces of the translated document: figures (images of the source with their captions and
// equation numbers), tables with notation images in cells, headings, paragraphs and the untouched
// reference list.
import { useState } from 'react';
import { useLanguage } from '../../foundation/language';
import { GridSpinner } from '../../foundation/widgets';
import { AiContentView, contentTexts } from '../content/AiContentView';
import { cellKey, cellMarkdown, documentTexts, type DocumentItem, type FigureItem, type HeadingSize, type TableItem } from './documentPlan';
import { useAssetImage, useNearby } from './lazyImages';

export const blockTexts = {
  loading: '正在加载…',
  reloadImage: '重新加载图片',
  viewOriginal: '查看原图',
  cellLoading: '···',
  reloadCell: '重新加载',
} as const;

export interface OpenFigure {
  label: string;
  page: number | null;
  url: string;
}

/**
 * A translated text rendered as Markdown once it comes near the visible part; until then its plain
 * text holds the place, so that a long document paints at once and the Markdown and math work follows
 * the reader's scrolling. Once rendered it stays rendered.
 */
function NearMarkdown({ text, className }: { text: string; className: string }) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const near = useNearby(element);
  const [seen, setSeen] = useState(false);
  if (near && !seen) setSeen(true);
  if (seen || near) return <AiContentView className={className} text={text} flavour="translation" />;
  return (
    <div ref={setElement} className={`summary-content tr-pending ${className}`}>
      <p>{text}</p>
    </div>
  );
}

const HeadingTag = ({ size, className, children }: { size: HeadingSize; className: string; children: string }) => {
  const Tag = size === 1 ? 'h3' : size === 2 ? 'h4' : 'h5';
  return <Tag className={className}>{children}</Tag>;
};

function FigureImage({ item, onOpen }: { item: FigureItem; onOpen: (figure: OpenFigure) => void }) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const near = useNearby(element);
  const { state, retry } = useAssetImage(item.block.asset ?? '', near);
  const { t } = useLanguage();
  const label = t(item.label);
  const style = item.equation !== null ? { width: `${item.equation.widthEm}em`, maxWidth: '100%' } : undefined;
  return (
    <div ref={setElement} className="tr-figure-frame" style={style}>
      {state.kind === 'ready' ? (
        <button
          type="button"
          className="tr-figure-open"
          title={t(blockTexts.viewOriginal)}
          aria-label={`${t(blockTexts.viewOriginal)}: ${label}`}
          onClick={() => onOpen({ label, page: item.block.source_page ?? null, url: state.url })}
        >
          <img src={state.url} alt={label} />
        </button>
      ) : (
        <div className="tr-figure-placeholder" style={{ aspectRatio: String(item.aspect) }}>
          {state.kind === 'failed' ? (
            <button type="button" className="vm-button" onClick={retry}>
              {t(blockTexts.reloadImage)}
            </button>
          ) : (
            <span className="tr-muted">{t(blockTexts.loading)}</span>
          )}
        </div>
      )}
    </div>
  );
}

function Figure({ item, onOpen }: { item: FigureItem; onOpen: (figure: OpenFigure) => void }) {
  const caption = item.caption !== null && <NearMarkdown className="tr-caption" text={item.caption} />;
  return (
    <figure className={`tr-figure${item.equation !== null ? ' tr-equation' : ''}`} data-block={item.block.id}>
      {item.captionAbove && caption}
      <FigureImage item={item} onOpen={onOpen} />
      {item.equation?.number != null && <figcaption className="tr-equation-number">{`(${item.equation.number})`}</figcaption>}
      {!item.captionAbove && caption}
    </figure>
  );
}

function CellImage({ asset, widthEm }: { asset: string; widthEm: number }) {
  const [element, setElement] = useState<HTMLSpanElement | null>(null);
  const near = useNearby(element);
  const { state, retry } = useAssetImage(asset, near);
  const { t } = useLanguage();
  return (
    <span ref={setElement} className="tr-cell-image" style={{ width: `${widthEm}em` }}>
      {state.kind === 'ready' ? (
        <img src={state.url} alt="" />
      ) : state.kind === 'failed' ? (
        <button type="button" className="vm-button" onClick={retry}>
          {t(blockTexts.reloadCell)}
        </button>
      ) : (
        <span className="tr-muted">{blockTexts.cellLoading}</span>
      )}
    </span>
  );
}

function Cell({ item, row, column, text }: { item: TableItem; row: number; column: number; text: string }) {
  const asset = item.cellAssets.get(cellKey(row, column));
  if (asset !== undefined) return <CellImage asset={asset.asset} widthEm={asset.width_em ?? 4} />;
  return <NearMarkdown className="tr-cell" text={cellMarkdown(text)} />;
}

function Table({ item }: { item: TableItem }) {
  const { t } = useLanguage();
  return (
    <figure className="tr-table" data-block={item.block.id}>
      {item.caption !== null && <NearMarkdown className="tr-caption" text={item.caption} />}
      <div className="summary-table-scroll" role="region" tabIndex={0} aria-label={t(contentTexts.translationTable)}>
        <table>
          <thead>
            <tr>
              {item.header.map((cell, column) => (
                <th key={column} scope="col">
                  <Cell item={item} row={0} column={column} text={cell} />
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {item.body.map((cells, index) => (
              <tr key={index}>
                {cells.map((cell, column) => (
                  <td key={column}>
                    <Cell item={item} row={index + 1} column={column} text={cell} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </figure>
  );
}

export function DocumentBlock({ item, onOpen }: { item: DocumentItem; onOpen: (figure: OpenFigure) => void }) {
  const { t } = useLanguage();
  switch (item.kind) {
    case 'references-line':
      return <p className="tr-references-line">{t(documentTexts.referencesLine)}</p>;
    case 'figure':
      return <Figure item={item} onOpen={onOpen} />;
    case 'table':
      return <Table item={item} />;
    case 'references':
      return item.heading !== null ? (
        <HeadingTag size={item.heading} className="tr-references tr-heading">
          {item.text}
        </HeadingTag>
      ) : (
        <p className="tr-references">{item.text}</p>
      );
    case 'heading':
      return (
        <HeadingTag size={item.title ? 1 : item.size} className={item.title ? 'tr-title' : 'tr-heading'}>
          {item.block.text}
        </HeadingTag>
      );
    case 'paragraph':
      return <NearMarkdown className={`tr-paragraph tr-${item.style}`} text={item.block.text} />;
  }
}

export const LoadingLine = ({ text }: { text: string }) => (
  <p className="tr-loading" role="status">
    <GridSpinner size={14} />
    <span>{text}</span>
  </p>
);
