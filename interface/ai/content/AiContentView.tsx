// The renderer of every piece of AI text: Markdown with the GitHub extensions and TeX math. AI text is
// outside input, so raw HTML is dropped, links keep only safe targets, images are never loaded (their
// alternative text stands in) and math runs without trusted commands and with a bounded macro budget.
// Translations keep their own heading numbers, label their tables as translations and give their
// footnotes anchors of their own.
import { type ComponentProps, createContext, memo, type ReactNode, useContext, useMemo, useState } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import type { PluggableList } from 'unified';
import 'katex/dist/katex.min.css';
import { numberingAfterPiece, splitBlocks, startOfNumbering } from './blocks';
import { citationMarks } from './citationMarks';
import { footnoteSection, nextFootnotePrefix } from './footnotePrefix';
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
  translationTable: '译文表格 / Translation table',
} as const;

/** The minimum width of a table with `columns` columns, in em. */
export const tableMinWidthEm = (columns: number): number => Math.max(22, Math.min(columns * 9.5, 120));
/** The same for a translated table. */
export const translationTableMinWidthEm = (columns: number): number => Math.max(20, Math.min(columns * 9, 120));

export type ContentFlavour = 'summary' | 'translation';

const katexOptions = { trust: false, throwOnError: false, maxExpand: 1000, strict: 'ignore' as const };
const remarkRehypeBase = { footnoteLabel: contentTexts.footnotes, footnoteBackLabel: contentTexts.backToReference };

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

function scrollTable(label: string, minWidthEm: (columns: number) => number) {
  return function ScrollTable({ children, node: _node, ...rest }: ComponentProps<'table'> & { node?: unknown }) {
    const columns = Number((rest as Record<string, unknown>)['data-columns']) || 1;
    return (
      <div className="summary-table-scroll" role="region" tabIndex={0} aria-label={label} data-columns={columns}>
        <table style={{ minWidth: `${minWidthEm(columns)}em` }}>{children}</table>
      </div>
    );
  };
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

const componentsOf: Record<ContentFlavour, Components> = {
  summary: {
    a: Link,
    img: ImageAlt,
    table: scrollTable(contentTexts.table, tableMinWidthEm),
    th: HeaderCell,
    button: CitationButton,
  },
  translation: {
    a: Link,
    img: ImageAlt,
    table: scrollTable(contentTexts.translationTable, translationTableMinWidthEm),
    th: HeaderCell,
  },
};

const urlTransform = (url: string): string | null => safeUrl(url);

export interface AiContentViewProps {
  text: string;
  /** Renumbers section headings (summaries and chat; translations keep their own). */
  numberHeadings?: boolean;
  /** A translation: no heading numbers, translation tables, footnote anchors of its own. */
  flavour?: ContentFlavour;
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
  flavour: ContentFlavour;
  footnotePrefix: string | null;
}

/** One piece of the text, rendered again only when it, the numbering before it or the citations changed. */
const RenderedPiece = memo(
  function RenderedPiece({ text, numbering, citationKey, flavour, footnotePrefix }: PieceProps) {
    const remarkPlugins: PluggableList = useMemo(() => {
      const plugins: PluggableList =
        numbering === null ? [...basePlugins] : [...basePlugins, [HeadingNumbering, { start: numbering }]];
      if (citationKey !== '') plugins.push(citationMarks(new Set(citationKey.split(' '))));
      return plugins;
    }, [numbering, citationKey]);
    const rehypePlugins: PluggableList = [[rehypeKatex, katexOptions]];
    if (footnotePrefix !== null) rehypePlugins.push(footnoteSection(footnotePrefix));
    const remarkRehypeOptions =
      footnotePrefix !== null ? { ...remarkRehypeBase, clobberPrefix: footnotePrefix } : remarkRehypeBase;
    return (
      <Markdown
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        remarkRehypeOptions={remarkRehypeOptions}
        components={componentsOf[flavour]}
        skipHtml
        urlTransform={urlTransform}
      >
        {text}
      </Markdown>
    );
  },
  (before, after) =>
    before.text === after.text &&
    before.numberingKey === after.numberingKey &&
    before.citationKey === after.citationKey &&
    before.flavour === after.flavour &&
    before.footnotePrefix === after.footnotePrefix,
);

interface RenderedProps {
  text: string;
  numberHeadings: boolean;
  citationKey: string;
  flavour: ContentFlavour;
  footnotePrefix: string | null;
}

/** The text in pieces (splitBlocks); only a piece that changed is parsed again. */
const Rendered = memo(function Rendered({ text, numberHeadings, ...rest }: RenderedProps) {
  const limited = limitNesting(text);
  const pieces = splitBlocks(limited) ?? [limited];
  let numbering: NumberingState = startOfNumbering;
  return pieces.map((piece, index) => {
    const start = numbering;
    if (numberHeadings && index < pieces.length - 1) numbering = numberingAfterPiece(piece, start);
    const key = numberHeadings ? JSON.stringify(start) : '';
    return (
      <RenderedPiece key={index} text={piece} numbering={numberHeadings ? start : null} numberingKey={key} {...rest} />
    );
  });
});

/**
 * Renders `text`. A text that grows while streaming is passed on at most once per animation frame,
 * and then only its last piece is parsed again; a text the renderer cannot handle is shown as plain
 * text instead of breaking the panel.
 */
export function AiContentView({
  text,
  numberHeadings = true,
  flavour = 'summary',
  className,
  citationIds,
  onCitation,
}: AiContentViewProps): ReactNode {
  const shown = useFrameText(text);
  const translation = flavour === 'translation';
  const [footnotePrefix] = useState(() => (translation ? nextFootnotePrefix() : null));
  const citationKey = onCitation === undefined || citationIds === undefined ? '' : [...citationIds].join(' ');
  return (
    <div className={`summary-content${className ? ` ${className}` : ''}`}>
      <RenderBoundary text={shown}>
        <CitationContext.Provider value={onCitation ?? null}>
          <Rendered
            text={shown}
            numberHeadings={numberHeadings && !translation}
            citationKey={citationKey}
            flavour={flavour}
            footnotePrefix={footnotePrefix}
          />
        </CitationContext.Provider>
      </RenderBoundary>
    </div>
  );
}
