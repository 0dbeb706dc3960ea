import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../foundation/api';
import { WorkspaceContext, type StudyTab, type WorkspaceContextValue } from '../library/workspace/context';
import { corruptText, emptyDocumentText, encryptedText } from './loadFailure';
import { downloadPaperPdf } from './files';
import { PdfReader } from './PdfReader';
import type { SelectionRecord } from './selection';

// The engine and the loader are replaced: the tests drive the reader with a fake document.
const engine = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock('./engine', () => ({
  openPdfDocument: (bytes: ArrayBuffer) => engine.open(bytes),
  TextLayer: class {
    constructor(private readonly options: { container: HTMLElement }) {}
    render() {
      this.options.container.innerHTML = '<span>Some text</span>';
      return Promise.resolve();
    }
    cancel() {}
  },
}));
vi.mock('./files', () => ({
  openPaperPdf: vi.fn((_paper: unknown, parse: (bytes: ArrayBuffer) => Promise<unknown>) => parse(new ArrayBuffer(8))),
  openPaperPdfWhileRecordLoads: vi.fn(
    (_id: number, record: Promise<unknown>, parse: (bytes: ArrayBuffer) => Promise<unknown>) =>
      record.then(() => parse(new ArrayBuffer(8))),
  ),
  downloadPaperPdf: vi.fn(() => Promise.resolve()),
}));
const selection = vi.hoisted(() => ({ record: null as SelectionRecord | null }));
vi.mock('./selection', async (original) => ({
  ...(await original<typeof import('./selection')>()),
  readSelection: () => selection.record,
  snapSelectionEnd: vi.fn(),
}));

function fakeDocument(numPages: number) {
  const page = {
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale, userUnit: 1 }),
    render: () => ({ promise: Promise.resolve(), cancel: () => undefined }),
    streamTextContent: () => new ReadableStream(),
    cleanup: () => undefined,
  };
  return { numPages, getPage: () => Promise.resolve(page) };
}

function opens(document: unknown) {
  engine.open.mockReturnValue({ promise: Promise.resolve(document), destroy: () => Promise.resolve() });
}

function fails(name: string) {
  const failure = Object.assign(new Error('engine failure'), { name });
  engine.open.mockReturnValue({ promise: Promise.reject(failure), destroy: () => Promise.resolve() });
}

const paper = {
  id: 7,
  filename: 'deep.pdf',
  title: 'Deep Reading',
  title_zh: null,
  authors: null,
  year: null,
  journal: null,
  doi: null,
  source: null,
  group_id: 1,
  is_favorite: false,
  has_summary: false,
  summary_id: null,
  has_translation: false,
  size: 10,
  created_at: '2026-01-01T00:00:00Z',
};

function workspace(overrides: Partial<WorkspaceContextValue> = {}) {
  // Only the members the reader uses are filled in.
  return {
    closePaper: vi.fn(),
    papersCollapsed: false,
    togglePapers: vi.fn(),
    studyTab: 'summary' as StudyTab,
    setStudyTab: vi.fn(),
    translationAssistEnabled: false,
    setSnippet: vi.fn(),
    setChatSelection: vi.fn(),
    citationTarget: null,
    refreshUsage: vi.fn(),
    ...overrides,
  } as unknown as WorkspaceContextValue;
}

function renderReader(value: WorkspaceContextValue, node: ReactNode = <PdfReader paper={7} />) {
  const view = render(<WorkspaceContext.Provider value={value}>{node}</WorkspaceContext.Provider>);
  return {
    ...view,
    rerenderWith: (next: WorkspaceContextValue) =>
      view.rerender(<WorkspaceContext.Provider value={next}>{node}</WorkspaceContext.Provider>),
  };
}

const twoPageSelection: SelectionRecord = {
  text: 'selected words',
  translationText: 'selected words cleaned',
  byPage: new Map([
    [4, [{ x: 0.1, y: 0.05, w: 0.3, h: 0.02 }]],
    [3, [{ x: 0.1, y: 0.9, w: 0.3, h: 0.02 }]],
  ]),
  bounds: { left: 200, top: 400, width: 100, height: 40 },
};

async function selectText(record = twoPageSelection) {
  await screen.findByText('Deep Reading');
  await waitFor(() => expect(screen.queryByText('正在加载 PDF…')).toBeNull());
  selection.record = record;
  fireEvent.mouseUp(screen.getByTestId('reader-column'), { button: 0 });
  return screen.findByRole('toolbar', { name: '文本选区工具栏' });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  selection.record = null;
  vi.spyOn(api, 'getPaper').mockResolvedValue(paper);
  vi.spyOn(api, 'listAnnotations').mockResolvedValue([]);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

afterEach(cleanup);

describe('PdfReader loading', () => {
  it.each([
    ['InvalidPDFException', corruptText],
    ['PasswordException', encryptedText],
  ])('a %s shows its message and the reader stays usable', async (name, message) => {
    fails(name);
    const value = workspace();
    renderReader(value);
    expect((await screen.findByRole('alert')).textContent).toContain(message);
    fireEvent.click(screen.getByRole('button', { name: '关闭当前文献标签' }));
    expect(value.closePaper).toHaveBeenCalledWith(7);
    fireEvent.click(screen.getByRole('button', { name: '隐藏文件列表' }));
    expect(value.togglePapers).toHaveBeenCalled();
  });

  it('a document without pages says so', async () => {
    opens(fakeDocument(0));
    renderReader(workspace());
    expect((await screen.findByRole('alert')).textContent).toContain(emptyDocumentText);
  });

  it('opens at the remembered scale and writes the position when it closes', async () => {
    opens(fakeDocument(3));
    sessionStorage.setItem('reader.paper.7.position', '{"page":2,"scrollTop":0,"scale":7}');
    const view = renderReader(workspace());
    expect(await screen.findByRole('button', { name: '300%' })).toBeTruthy();
    expect((screen.getByRole('button', { name: '放大' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(document.querySelectorAll('.rd-page')).toHaveLength(3));
    view.unmount();
    expect(JSON.parse(sessionStorage.getItem('reader.paper.7.position') ?? '{}')).toMatchObject({ scale: 3 });
  });

  it('embedded mode shows pages only and remembers nothing', async () => {
    opens(fakeDocument(2));
    const view = renderReader(workspace(), <PdfReader paper={7} embedded />);
    await waitFor(() => expect(document.querySelectorAll('.rd-page')).toHaveLength(2));
    expect(screen.queryByRole('button', { name: '关闭当前文献标签' })).toBeNull();
    expect(api.listAnnotations).not.toHaveBeenCalled();
    view.unmount();
    expect(sessionStorage.getItem('reader.paper.7.position')).toBeNull();
  });
});

describe('PdfReader selection toolbar', () => {
  beforeEach(() => opens(fakeDocument(5)));

  it('translate hands the reading text to the translation tab', async () => {
    const value = workspace({ studyTab: 'translate' });
    renderReader(value);
    const toolbar = await selectText();
    fireEvent.click(toolbar.querySelector('[title="翻译所选文字"]') as Element);
    expect(value.setSnippet).toHaveBeenCalledWith({ id: expect.any(Number), text: 'selected words cleaned' });
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('ask hands the selection to chat with its lowest page and switches tab', async () => {
    const value = workspace();
    renderReader(value);
    const toolbar = await selectText();
    fireEvent.click(toolbar.querySelector('[title="围绕所选原文提问"]') as Element);
    expect(value.setChatSelection).toHaveBeenCalledWith({
      id: expect.any(String),
      paperId: 7,
      text: 'selected words cleaned',
      page: 3,
      pages: [3, 4],
      rects: [
        { page: 3, rects: [{ x: 0.1, y: 0.9, w: 0.3, h: 0.02 }] },
        { page: 4, rects: [{ x: 0.1, y: 0.05, w: 0.3, h: 0.02 }] },
      ],
    });
    expect(value.setStudyTab).toHaveBeenCalledWith('chat');
  });

  it('the translation card drops an answer once the study tab changes', async () => {
    let answer: (value: unknown) => void = () => undefined;
    vi.spyOn(api, 'translateSnippet').mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const value = workspace();
    const view = renderReader(value);
    const toolbar = await selectText();
    fireEvent.click(toolbar.querySelector('[title="翻译所选文字"]') as Element);
    expect(await screen.findByText('翻译中…')).toBeTruthy();
    view.rerenderWith({ ...value, studyTab: 'chat' });
    await act(async () => answer({ mode: 'machine', text: '译文' }));
    expect(screen.queryByText('译文')).toBeNull();
  });

  it('the translation card shows the answer of its own mode', async () => {
    vi.spyOn(api, 'translateSnippet').mockResolvedValue({ mode: 'machine', text: '译文' });
    renderReader(workspace());
    const toolbar = await selectText();
    fireEvent.click(toolbar.querySelector('[title="翻译所选文字"]') as Element);
    expect(await screen.findByText('译文')).toBeTruthy();
    expect(api.translateSnippet).toHaveBeenCalledWith('selected words cleaned', 'machine');
  });

  it('a swatch marks every page, remembers the colour, and a mark can be deleted', async () => {
    let nextId = 40;
    const create = vi
      .spyOn(api, 'createAnnotation')
      .mockImplementation(((_paperId: number, body: object) => Promise.resolve({ ...body, id: (nextId += 1) })) as typeof api.createAnnotation);
    const remove = vi.spyOn(api, 'deleteAnnotation').mockResolvedValue(undefined);
    localStorage.setItem('reader.annotations', 'open');
    localStorage.setItem('reader.thumbnails', 'closed');
    renderReader(workspace());
    const toolbar = await selectText();
    fireEvent.click(toolbar.querySelector('[title="绿色高亮"]') as Element);
    await waitFor(() => expect(create).toHaveBeenCalledTimes(2));
    expect(create.mock.calls.map(([, body]) => (body as { page: number; color: string }).page)).toEqual([4, 3]);
    expect(localStorage.getItem('reader.markColor.v1')).toBe('#00C68D');
    const panel = screen.getByRole('complementary', { name: '标注摘要' });
    await waitFor(() => expect(panel.querySelectorAll('.rd-annotation-item')).toHaveLength(2));
    expect(screen.queryByRole('toolbar')).toBeNull();

    // A click on the mark (page 3 spans the top of the column in this layout) offers its deletion.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const page = Number(this.dataset.page);
      return page > 0 ? new DOMRect(0, (page - 3) * 800, 600, 800) : new DOMRect(0, 0, 600, 800);
    });
    fireEvent.click(screen.getByTestId('reader-column'), { clientX: 120, clientY: 0.91 * 800 });
    fireEvent.click(await screen.findByRole('button', { name: '删除标注' }));
    await waitFor(() => expect(panel.querySelectorAll('.rd-annotation-item')).toHaveLength(1));
    expect(remove).toHaveBeenCalledWith(42);
  });

  it('a note needs a comment and opens the annotations panel', async () => {
    const create = vi
      .spyOn(api, 'createAnnotation')
      .mockImplementation(((_paperId: number, body: object) => Promise.resolve({ ...body, id: 9 })) as typeof api.createAnnotation);
    renderReader(workspace());
    const toolbar = await selectText({ ...twoPageSelection, byPage: new Map([[2, [{ x: 0.1, y: 0.1, w: 0.2, h: 0.02 }]]]) });
    fireEvent.click(toolbar.querySelector('[title="添加注释"]') as Element);
    const save = screen.getByRole('button', { name: '保存注释' });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('输入注释内容…'), { target: { value: '  worth citing  ' } });
    fireEvent.click(save);
    await waitFor(() => expect(create).toHaveBeenCalledTimes(1));
    expect(create.mock.calls[0]?.[1]).toMatchObject({ kind: 'note', color: '#2563EB', comment: 'worth citing', page: 2 });
    expect((await screen.findByRole('complementary', { name: '标注摘要' })).textContent).toContain('worth citing');
  });

  it.each([
    ['a colour', (toolbar: HTMLElement) => toolbar.querySelector('[title="绿色高亮"]') as HTMLButtonElement],
    ['a saved note', (toolbar: HTMLElement) => {
      fireEvent.click(toolbar.querySelector('[title="添加注释"]') as Element);
      fireEvent.change(screen.getByPlaceholderText('输入注释内容…'), { target: { value: 'once' } });
      return screen.getByRole('button', { name: '保存注释' }) as HTMLButtonElement;
    }],
  ])('%s clicked twice while the first request runs stores the marks once', async (_case, buttonOf) => {
    const answers: ((value: unknown) => void)[] = [];
    const create = vi
      .spyOn(api, 'createAnnotation')
      .mockImplementation(((_paperId: number, body: object) =>
        new Promise<unknown>((resolve) => answers.push(() => resolve({ ...body, id: answers.length })))) as typeof api.createAnnotation);
    renderReader(workspace());
    const toolbar = await selectText();
    const button = buttonOf(toolbar);
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(create).toHaveBeenCalledTimes(1));
    expect(button.disabled).toBe(true);
    expect((toolbar.querySelector('[title="下划线（当前颜色）"]') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answers[0]?.(undefined));
    await waitFor(() => expect(create).toHaveBeenCalledTimes(2)); // the second page of the same selection
    await act(async () => answers[1]?.(undefined));
    await waitFor(() => expect(screen.queryByRole('toolbar')).toBeNull());
    expect(create).toHaveBeenCalledTimes(2);
  });
});

describe('PdfReader citation target', () => {
  it.each([
    ['its own paper', 7, true],
    ['another paper', 8, false],
  ])('shows the page of a target for %s: %s', async (_case, paperId, shown) => {
    opens(fakeDocument(3));
    const view = renderReader(workspace());
    await waitFor(() => expect(document.querySelectorAll('.rd-page')).toHaveLength(3));
    view.rerenderWith(workspace({ citationTarget: { id: 'c1', paperId, page: 2 } }));
    const page = document.querySelector('.rd-page[data-page="2"]') as HTMLElement;
    await waitFor(() => expect(page.classList.contains('rd-page-focused')).toBe(shown));
  });
});

describe('PdfReader download', () => {
  it('shows why a download failed and lets it be tried again', async () => {
    opens(fakeDocument(1));
    vi.mocked(downloadPaperPdf).mockRejectedValueOnce(new Error('无法连接服务器，且本地没有缓存的 PDF'));
    renderReader(workspace());
    const button = await screen.findByRole('button', { name: '下载' });
    fireEvent.click(button);
    expect((await screen.findByRole('alert')).textContent).toBe('无法连接服务器，且本地没有缓存的 PDF');
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });
});
