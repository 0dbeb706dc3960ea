import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { buildSettings } from '../generated/buildSettings';

export const defaultPageTitle = 'Vellumora - AI 文献管理与科研阅读平台';
export const defaultPageDescription =
  'Vellumora 是面向科研人员的 AI 文献管理平台，支持文献管理、PDF 阅读、AI 总结、AI 翻译和 Word 插件引用。';
export const defaultPageKeywords = 'AI文献管理, 文献总结, PDF翻译, 参考文献管理, Word插件, 科研工具';

const indexRobots = 'index,follow,max-image-preview:large,max-snippet:-1,max-video-preview:-1';
const noIndexRobots = 'noindex,nofollow';

export interface PageHeadProps {
  title?: string;
  description?: string;
  keywords?: string;
  /** Keeps the page out of search engines. */
  noIndex?: boolean;
}

export interface PageHeadValues {
  title: string;
  description: string;
  keywords: string;
  noIndex: boolean;
  /** The route path of the page, such as "/help". */
  path: string;
}

/** The canonical address: the service origin and the path without trailing slashes ("/" for the root). */
export function canonicalUrl(path: string, origin: string = buildSettings.serviceOrigin): string {
  const trimmed = path.replace(/\/+$/, '');
  return `${origin}${trimmed === '' ? '/' : trimmed}`;
}

/** Finds the element `selector` in the head, creating it with `create` when it is missing. */
function headElement<T extends Element>(head: HTMLHeadElement, selector: string, create: () => T): T {
  const existing = head.querySelector<T>(selector);
  if (existing !== null) return existing;
  const element = create();
  head.appendChild(element);
  return element;
}

function setMeta(head: HTMLHeadElement, attribute: 'name' | 'property', key: string, content: string): void {
  const meta = headElement(head, `meta[${attribute}="${key}"]`, () => {
    const element = head.ownerDocument.createElement('meta');
    element.setAttribute(attribute, key);
    return element;
  });
  if (meta.getAttribute('content') !== content) meta.setAttribute('content', content);
}

/**
 * Writes the document title, the canonical link and the description, keywords, robots, Open Graph and
 * Twitter tags. Existing tags are updated in place; missing ones are created.
 */
export function applyPageHead(document: Document, values: PageHeadValues): void {
  const head = document.head;
  const url = canonicalUrl(values.path);
  const image = `${buildSettings.serviceOrigin}/icon-512.png`;
  if (document.title !== values.title) document.title = values.title;
  const canonical = headElement(head, 'link[rel="canonical"]', () => {
    const element = document.createElement('link');
    element.rel = 'canonical';
    return element;
  });
  if (canonical.getAttribute('href') !== url) canonical.setAttribute('href', url);
  setMeta(head, 'name', 'description', values.description);
  setMeta(head, 'name', 'keywords', values.keywords);
  setMeta(head, 'name', 'robots', values.noIndex ? noIndexRobots : indexRobots);
  setMeta(head, 'property', 'og:type', 'website');
  setMeta(head, 'property', 'og:locale', 'zh_CN');
  setMeta(head, 'property', 'og:site_name', buildSettings.productName);
  setMeta(head, 'property', 'og:title', values.title);
  setMeta(head, 'property', 'og:description', values.description);
  setMeta(head, 'property', 'og:url', url);
  setMeta(head, 'property', 'og:image', image);
  setMeta(head, 'name', 'twitter:card', 'summary');
  setMeta(head, 'name', 'twitter:title', values.title);
  setMeta(head, 'name', 'twitter:description', values.description);
  setMeta(head, 'name', 'twitter:image', image);
}

/** The head of the current page; renders nothing. Missing values take the site's defaults. */
export function PageHead({
  title = defaultPageTitle,
  description = defaultPageDescription,
  keywords = defaultPageKeywords,
  noIndex = false,
}: PageHeadProps) {
  const { pathname } = useLocation();
  useEffect(() => {
    applyPageHead(document, { title, description, keywords, noIndex, path: pathname });
  }, [title, description, keywords, noIndex, pathname]);
  return null;
}
