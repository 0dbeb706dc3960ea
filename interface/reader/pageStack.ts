// The pages of an open document inside the reader's column. Every page is a placeholder sized like
// page 1 at the current scale; a page draws its canvas, text layer and annotation layer when it comes
// within 800 pixels of the visible area and lets them go when it leaves that margin, so memory stays
// bounded on long papers. Each rebuild (a new scale) takes a new number and work of older builds stops.
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy, RenderTask } from './engine/types';

/** The part of the engine module the page stack uses (loaded on demand by the reader). */
export type PdfEngine = Pick<typeof import('./engine'), 'openPdfDocument' | 'TextLayer'>;

export interface PageStackHooks {
  /** Draws the marks of a page whose layers are in place. */
  drawMarks(element: HTMLElement, page: number): void;
}

interface LivePage {
  build: number;
  render?: RenderTask;
  textLayer?: { cancel(): void };
  textReady: boolean;
  page?: PDFPageProxy;
}

/** A document without pages: shown as its own message. */
export class EmptyDocumentError extends Error {
  override name = 'EmptyDocumentError';
}

const pageMargin = '800px 0px';

export class PageStack {
  readonly container: HTMLDivElement;
  baseSize = { width: 612, height: 792 };
  scale = 0;
  count = 0;
  private task: PDFDocumentLoadingTask | null = null;
  private document: PDFDocumentProxy | null = null;
  private engine: PdfEngine | null = null;
  private buildNumber = 0;
  private pages: HTMLElement[] = [];
  private live = new Map<number, LivePage>();
  private observer: IntersectionObserver | null = null;
  private destroyed = false;
  private textWaiters = new Map<number, (() => void)[]>();

  constructor(
    private readonly column: HTMLElement,
    private readonly hooks: PageStackHooks,
  ) {
    this.container = column.ownerDocument.createElement('div');
    this.container.className = 'rd-pages';
    column.append(this.container);
  }

  async open(engine: PdfEngine, bytes: ArrayBuffer): Promise<PDFDocumentProxy> {
    this.engine = engine;
    // A second open (after a damaged copy) lets the failed attempt's worker-side document go first.
    void this.task?.destroy().catch(() => undefined);
    this.task = engine.openPdfDocument(bytes);
    const document = await this.task.promise;
    if (this.destroyed) throw new Error('closed');
    this.document = document;
    if (document.numPages < 1) throw new EmptyDocumentError('no pages');
    const first = await document.getPage(1);
    const viewport = first.getViewport({ scale: 1 });
    this.baseSize = { width: viewport.width, height: viewport.height };
    return document;
  }

  /** Rebuilds every placeholder at `scale` and renders page 1. */
  build(scale: number): void {
    if (this.document === null || this.destroyed) return;
    this.buildNumber += 1;
    this.releaseAll();
    this.observer?.disconnect();
    this.scale = scale;
    this.count = this.document.numPages;
    const doc = this.column.ownerDocument;
    this.pages = [];
    for (let page = 1; page <= this.count; page += 1) {
      const element = doc.createElement('div');
      element.className = 'rd-page';
      element.dataset.page = String(page);
      element.style.width = `${this.baseSize.width * scale}px`;
      element.style.height = `${this.baseSize.height * scale}px`;
      this.pages.push(element);
    }
    this.container.replaceChildren(...this.pages);
    if (typeof IntersectionObserver !== 'undefined') {
      this.observer = new IntersectionObserver((entries) => this.onVisibility(entries), {
        root: this.column,
        rootMargin: pageMargin,
      });
      this.pages.forEach((element) => this.observer?.observe(element));
    }
    this.render(1);
  }

  element(page: number): HTMLElement | undefined {
    return this.pages[page - 1];
  }

  elements(): HTMLElement[] {
    return this.pages;
  }

  /** Redraws the marks of every page that has its layers. */
  redrawMarks(): void {
    for (const [page, live] of this.live) {
      const element = this.element(page);
      if (live.textReady && element !== undefined) this.hooks.drawMarks(element, page);
    }
  }

  /** Draws a page unless this build already did. */
  render(page: number): void {
    if (this.document === null || this.engine === null || page < 1 || page > this.count) return;
    if (this.live.has(page)) return;
    const live: LivePage = { build: this.buildNumber, textReady: false };
    this.live.set(page, live);
    this.draw(page, live).catch(() => {
      // A cancelled render belongs to an older build or a page that scrolled away; a failed page stays
      // a blank placeholder.
    });
  }

  /** The page's text layer once it has spans, or null after `timeout` ms. */
  textLayerReady(page: number, timeout: number): Promise<Element | null> {
    const current = this.textLayer(page);
    if (current !== null) return Promise.resolve(current);
    return new Promise((resolve) => {
      const done = () => {
        window.clearTimeout(timer);
        resolve(this.textLayer(page));
      };
      const timer = window.setTimeout(() => {
        const list = this.textWaiters.get(page) ?? [];
        this.textWaiters.set(page, list.filter((waiter) => waiter !== done));
        resolve(this.textLayer(page));
      }, timeout);
      this.textWaiters.set(page, [...(this.textWaiters.get(page) ?? []), done]);
    });
  }

  destroy(): void {
    this.destroyed = true;
    this.buildNumber += 1;
    this.observer?.disconnect();
    this.releaseAll();
    this.container.remove();
    for (const waiters of this.textWaiters.values()) waiters.forEach((waiter) => waiter());
    this.textWaiters.clear();
    const task = this.task;
    this.task = null;
    this.document = null;
    void task?.destroy().catch(() => undefined);
  }

  private textLayer(page: number): Element | null {
    const layer = this.element(page)?.querySelector('.textLayer');
    return layer !== null && layer !== undefined && layer.querySelector('span') !== null ? layer : null;
  }

  private current(live: LivePage, page: number): boolean {
    return !this.destroyed && live.build === this.buildNumber && this.live.get(page) === live;
  }

  private async draw(page: number, live: LivePage): Promise<void> {
    const document = this.document;
    const engine = this.engine;
    const element = this.element(page);
    if (document === null || engine === null || element === undefined) return;
    const pdfPage = await document.getPage(page);
    if (!this.current(live, page)) return;
    live.page = pdfPage;
    const viewport = pdfPage.getViewport({ scale: this.scale });
    element.style.width = `${viewport.width}px`;
    element.style.height = `${viewport.height}px`;
    element.style.setProperty('--scale-factor', String(this.scale));
    element.style.setProperty('--user-unit', String(viewport.userUnit ?? 1));
    element.style.setProperty('--total-scale-factor', 'calc(var(--scale-factor) * var(--user-unit))');

    const ratio = Math.min(2, window.devicePixelRatio || 1);
    const canvas = element.ownerDocument.createElement('canvas');
    canvas.width = Math.max(1, Math.floor(viewport.width * ratio));
    canvas.height = Math.max(1, Math.floor(viewport.height * ratio));
    canvas.className = 'rd-canvas';
    const context = canvas.getContext('2d');
    if (context === null) return;
    element.append(canvas);
    live.render = pdfPage.render({
      canvas,
      canvasContext: context,
      viewport,
      transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
    });
    await live.render.promise;
    live.render = undefined;
    if (!this.current(live, page)) return;

    const textLayer = element.ownerDocument.createElement('div');
    textLayer.className = 'textLayer';
    element.append(textLayer);
    const layer = new engine.TextLayer({
      textContentSource: pdfPage.streamTextContent({ includeMarkedContent: false, disableNormalization: false }),
      container: textLayer,
      viewport,
    });
    live.textLayer = layer;
    await layer.render();
    if (!this.current(live, page)) return;

    const annotationLayer = element.ownerDocument.createElement('div');
    annotationLayer.className = 'rd-annotation-layer';
    element.append(annotationLayer);
    live.textReady = true;
    this.hooks.drawMarks(element, page);
    const waiters = this.textWaiters.get(page) ?? [];
    this.textWaiters.delete(page);
    waiters.forEach((waiter) => waiter());
  }

  private onVisibility(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      const page = Number((entry.target as HTMLElement).dataset.page);
      if (entry.isIntersecting) this.render(page);
      else this.release(page);
    }
  }

  private release(page: number): void {
    const live = this.live.get(page);
    if (live === undefined) return;
    this.live.delete(page);
    live.render?.cancel();
    live.textLayer?.cancel();
    live.page?.cleanup();
    const element = this.element(page);
    if (element === undefined) return;
    element.querySelectorAll('canvas').forEach((canvas) => {
      // Zero-sized canvases give their pixel memory back at once instead of waiting for collection.
      canvas.width = 0;
      canvas.height = 0;
    });
    element.replaceChildren();
  }

  private releaseAll(): void {
    for (const page of [...this.live.keys()]) this.release(page);
  }
}
