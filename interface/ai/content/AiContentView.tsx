// The renderer of every piece of AI text: Markdown with the GitHub extensions and TeX math. AI text is
// outside input, so raw HTML is dropped, links keep only safe targets, images are never loaded (their
// alternative text stands in) and math runs without trusted commands and with a bounded macro budget.
import { type ComponentProps, createContext, memo, type ReactNode, useContext, useMemo } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import type { PluggableList } from 'unified';
import 'katex/dist/katex.min.css';
import { numberingAfterPiece, splitBlocks, startOfNumbering } from './blocks';
import { citationMarks } from './citationMarks';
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

/** Shows the citation a marker button names; only chat answers provide it. */
const CitationContext = createContext<((id: string) => void) | null>(null);

function CitationButton({ children, node: _node, ...rest }: ComponentProps<'button'> & { node?: unknown }) {
  const onCitation = useContext(CitationContext);
  const id = (rest as Record<string, unknown>)['data-citation'];
  if (typeof id !== 'string' || onCitation === null) return <span>{children}</span>;
  return (
    <button {...rest} type="button" onClick={() => onCitation(id)}>
      {children}
    </button>
  );
}

const components: Components = { a: Link, img: ImageAlt, table: ScrollTable, th: HeaderCell, button: CitationButton };

const urlTransform = (url: string): string | null => safeUrl(url);

export interface AiContentViewProps {
  text: string;
  /** Renumbers section headings (summaries and chat; translations keep their own). */
  numberHeadings?: boolean;
  className?: string;
  /** Ids of the answer's citations: their "[n]" markers become buttons that call `onCitation`. */
  citationIds?: ReadonlySet<string>;
  onCitation?: (id: string) => void;
}

const basePlugins: PluggableList = [remarkGfm, remarkMath, TableNormalizer];

interface PieceProps {
  text: string;
  /** Where the pieces before this one left the heading numbers; null when headings keep their own. */
  numbering: NumberingState | null;
  numberingKey: string;
  /** The citation ids, joined; a stable key for the memo. */
  citationKey: string;
}

/** One piece of the text, rendered again only when it, the numbering before it or the citations changed. */
const RenderedPiece = memo(
  function RenderedPiece({ text, numbering, citationKey }: PieceProps) {
    const remarkPlugins: PluggableList = useMemo(() => {
      const plugins: PluggableList =
        numbering === null ? [...basePlugins] : [...basePlugins, [HeadingNumbering, { start: numbering }]];
      if (citationKey !== '') plugins.push(citationMarks(new Set(citationKey.split(' '))));
      return plugins;
    }, [numbering, citationKey]);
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
  (before, after) =>
    before.text === after.text && before.numberingKey === after.numberingKey && before.citationKey === after.citationKey,
);

interface RenderedProps {
  text: string;
  numberHeadings: boolean;
  citationKey: string;
}

/** The text in pieces (splitBlocks); only a piece that changed is parsed again. */
const Rendered = memo(function Rendered({ text, numberHeadings, citationKey }: RenderedProps) {
  const limited = limitNesting(text);
  const pieces = splitBlocks(limited) ?? [limited];
  let numbering: NumberingState = startOfNumbering;
  return pieces.map((piece, index) => {
    const start = numbering;
    if (numberHeadings && index < pieces.length - 1) numbering = numberingAfterPiece(piece, start);
    const key = numberHeadings ? JSON.stringify(start) : '';
    return (
      <RenderedPiece
        key={index}
        text={piece}
        numbering={numberHeadings ? start : null}
        numberingKey={key}
        citationKey={citationKey}
      />
    );
  });
});

/**
 * Renders `text`. A text that grows while streaming is passed on at most once per animation frame,
 * and then only its last piece is parsed again; a text the renderer cannot handle is shown as plain
 * text instead of breaking the panel.
 */
export function AiContentView({ text, numberHeadings = true, className, citationIds, onCitation }: AiContentViewProps): ReactNode {
  const shown = useFrameText(text);
  const citationKey = onCitation === undefined || citationIds === undefined ? '' : [...citationIds].join(' ');
  return (
    <div className={`summary-content${className ? ` ${className}` : ''}`}>
      <RenderBoundary text={shown}>
        <CitationContext.Provider value={onCitation ?? null}>
          <Rendered text={shown} numberHeadings={numberHeadings} citationKey={citationKey} />
        </CitationContext.Provider>
      </RenderBoundary>
    </div>
  );
}
