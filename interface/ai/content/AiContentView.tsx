// The renderer of every piece of AI text: Markdown with the GitHub extensions and TeX math. AI text is
// outside input, so raw HTML is dropped, links keep only safe targets, images are never loaded (their
// alternative text stands in) and math runs without trusted commands and with a bounded macro budget.
import { type ComponentProps, memo, type ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import type { PluggableList } from 'unified';
import 'katex/dist/katex.min.css';
import { numberingAfterPiece, splitBlocks, startOfNumbering } from './blocks';
import { HeadingNumbering, type NumberingState } from './headingNumbering';
import { RenderBoundary } from './RenderBoundary';
import { limitNesting } from './nestingLimit';
import { isExternalUrl, safeUrl } from './safeUrl';
import { TableNormalizer } from './tableNormalizer';
import { useFrameText } from './useFrameText';
import './content.css';

export const contentTexts = {
  footnotes: '注释 / Notes',
  backToReference: '返回引用 / Back to reference',
  table: '总结表格 / Summary table',
} as const;

/** The minimum width of a table with `columns` columns, in em. */
export const tableMinWidthEm = (columns: number): number => Math.max(22, Math.min(columns * 9.5, 120));

const katexOptions = { trust: false, throwOnError: false, maxExpand: 1000, strict: 'ignore' as const };
const rehypePlugins: PluggableList = [[rehypeKatex, katexOptions]];
const remarkRehypeOptions = { footnoteLabel: contentTexts.footnotes, footnoteBackLabel: contentTexts.backToReference };

function Link({ href, children, node: _node, ...rest }: ComponentProps<'a'> & { node?: unknown }) {
  if (href === undefined || href === null || href === '') return <span>{children}</span>;
  const external = isExternalUrl(href);
  return (
    <a {...rest} href={href} {...(external ? { target: '_blank', rel: 'noopener noreferrer' } : {})}>
      {children}
    </a>
  );
}

function ImageAlt({ alt }: ComponentProps<'img'>) {
  return alt ? <span className="summary-content-image-alt">{alt}</span> : null;
}

function ScrollTable({ children, node: _node, ...rest }: ComponentProps<'table'> & { node?: unknown }) {
  const columns = Number((rest as Record<string, unknown>)['data-columns']) || 1;
  return (
    <div className="summary-table-scroll" role="region" tabIndex={0} aria-label={contentTexts.table} data-columns={columns}>
      <table style={{ minWidth: `${tableMinWidthEm(columns)}em` }}>{children}</table>
    </div>
  );
}

function HeaderCell({ children, style }: ComponentProps<'th'>) {
  return (
    <th scope="col" style={style}>
      {children}
    </th>
  );
}

const components: Components = { a: Link, img: ImageAlt, table: ScrollTable, th: HeaderCell };

const urlTransform = (url: string): string | null => safeUrl(url);

export interface AiContentViewProps {
  text: string;
  /** Renumbers section headings (summaries and chat; translations keep their own). */
  numberHeadings?: boolean;
  className?: string;
}

const basePlugins: PluggableList = [remarkGfm, remarkMath, TableNormalizer];

/** One piece of the text; `numbering` is where the pieces before it left the heading numbers. */
const RenderedPiece = memo(
  function RenderedPiece({ text, numbering }: { text: string; numbering: NumberingState | null; numberingKey: string }) {
    const remarkPlugins: PluggableList =
      numbering === null ? basePlugins : [...basePlugins, [HeadingNumbering, { start: numbering }]];
    return (
      <Markdown
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        remarkRehypeOptions={remarkRehypeOptions}
        components={components}
        skipHtml
        urlTransform={urlTransform}
      >
        {text}
      </Markdown>
    );
  },
  (before, after) => before.text === after.text && before.numberingKey === after.numberingKey,
);

/** The text in pieces (splitBlocks), each rendered again only when it or the numbering before it changed. */
const Rendered = memo(function Rendered({ text, numberHeadings }: { text: string; numberHeadings: boolean }) {
  const limited = limitNesting(text);
  const pieces = splitBlocks(limited) ?? [limited];
  let numbering: NumberingState = startOfNumbering;
  return pieces.map((piece, index) => {
    const start = numbering;
    if (numberHeadings && index < pieces.length - 1) numbering = numberingAfterPiece(piece, start);
    const key = numberHeadings ? JSON.stringify(start) : '';
    return <RenderedPiece key={index} text={piece} numbering={numberHeadings ? start : null} numberingKey={key} />;
  });
});

/**
 * Renders `text`. A text that grows while streaming is passed on at most once per animation frame,
 * and then only its last piece is parsed again; a text the renderer cannot handle is shown as plain
 * text instead of breaking the panel.
 */
export function AiContentView({ text, numberHeadings = true, className }: AiContentViewProps): ReactNode {
  const shown = useFrameText(text);
  return (
    <div className={`summary-content${className ? ` ${className}` : ''}`}>
      <RenderBoundary text={shown}>
        <Rendered text={shown} numberHeadings={numberHeadings} />
      </RenderBoundary>
    </div>
  );
}
