// The renderer of every piece of AI text: Markdown with the GitHub extensions and TeX math. AI text is
// outside input, so raw HTML is dropped, links keep only safe targets, images are never loaded (their
// alternative text stands in) and math runs without trusted commands and with a bounded macro budget.
// Translations keep their own heading numbers, label their tables as translations and give their
// footnotes anchors of their own.
import { type ComponentProps, memo, type ReactNode, useState } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import type { PluggableList } from 'unified';
import 'katex/dist/katex.min.css';
import { footnoteSection, nextFootnotePrefix } from './footnotePrefix';
import { HeadingNumbering } from './headingNumbering';
import { RenderBoundary } from './RenderBoundary';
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

const componentsOf: Record<ContentFlavour, Components> = {
  summary: { a: Link, img: ImageAlt, table: scrollTable(contentTexts.table, tableMinWidthEm), th: HeaderCell },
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
}

interface RenderedProps {
  text: string;
  numberHeadings: boolean;
  flavour: ContentFlavour;
  footnotePrefix: string | null;
}

const Rendered = memo(function Rendered({ text, numberHeadings, flavour, footnotePrefix }: RenderedProps) {
  const remarkPlugins: PluggableList = numberHeadings
    ? [remarkGfm, remarkMath, TableNormalizer, HeadingNumbering]
    : [remarkGfm, remarkMath, TableNormalizer];
  const rehypePlugins: PluggableList = [[rehypeKatex, katexOptions]];
  if (footnotePrefix !== null) rehypePlugins.push(footnoteSection(footnotePrefix));
  const remarkRehypeOptions = footnotePrefix !== null ? { ...remarkRehypeBase, clobberPrefix: footnotePrefix } : remarkRehypeBase;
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
});

/**
 * Renders `text`. A text that grows while streaming is parsed again at most once per animation frame;
 * a text the renderer cannot handle is shown as plain text instead of breaking the panel.
 */
export function AiContentView({ text, numberHeadings = true, flavour = 'summary', className }: AiContentViewProps): ReactNode {
  const shown = useFrameText(text);
  const translation = flavour === 'translation';
  const [footnotePrefix] = useState(() => (translation ? nextFootnotePrefix() : null));
  return (
    <div className={`summary-content${className ? ` ${className}` : ''}`}>
      <RenderBoundary text={shown}>
        <Rendered text={shown} numberHeadings={numberHeadings && !translation} flavour={flavour} footnotePrefix={footnotePrefix} />
      </RenderBoundary>
    </div>
  );
}
