import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceFetch } from '../platform/serviceFetch';
import { currentAccessToken, storeAccessToken } from '../session/tokenStore';
import { ApiError } from './errors';
import { dispositionFilename, downloadFile, oversizeFileMessage, uploadBatches, uploadWithProgress } from './files';
import { fakeService, json } from './testing/fakeService';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken('stale');
});

afterEach(() => storeAccessToken(null));

describe('oversizeFileMessage', () => {
  it.each<[number, string | null]>([
    [104857600, null],
    [104857601, '「big.pdf」超过单个文件 100MB 的上限'],
  ])('a file of %i bytes gives %j', (size, message) => {
    expect(oversizeFileMessage([{ name: 'ok.pdf', size: 1 }, { name: 'big.pdf', size }])).toBe(message);
  });
});

describe('uploadBatches', () => {
  const mib = 1024 * 1024;
  const sized = (...sizes: number[]) => sizes.map((size, index) => ({ index, size }));
  const shape = (batches: { index: number }[][]) => batches.map((batch) => batch.map((file) => file.index));

  it.each<[string, { index: number; size: number }[], number[][]]>([
    ['nothing', [], []],
    ['two files of 60 MiB go one per request', sized(60 * mib, 60 * mib), [[0], [1]]],
    ['files filling exactly 100 MiB share a request', sized(40 * mib, 60 * mib, 1), [[0, 1], [2]]],
    ['one file of 100 MiB has its own request', sized(1, 100 * mib, 1), [[0], [1], [2]]],
    ['150 small files make requests of 100 and 50', sized(...Array<number>(150).fill(1000)), [
      Array.from({ length: 100 }, (_, i) => i),
      Array.from({ length: 50 }, (_, i) => i + 100),
    ]],
  ])('%s', (_case, files, expected) => {
    expect(shape(uploadBatches(files))).toEqual(expected);
  });
});

describe('dispositionFilename', () => {
  it.each<[string | null, string | null]>([
    ['attachment; filename="summary.docx"', 'summary.docx'],
    ['attachment; filename=references.bib', 'references.bib'],
    ["attachment; filename*=UTF-8''%E6%80%BB%E7%BB%93.docx", '总结.docx'],
    ['attachment; filename="a.pdf"; filename*=UTF-8\'\'b.pdf', 'a.pdf'],
    ['attachment; filename="100%.pdf"', '100%.pdf'],
    ['attachment', null],
    [null, null],
  ])('%j gives %j', (header, name) => {
    expect(dispositionFilename(header)).toBe(name);
  });
});

describe('downloadFile', () => {
  it('renews an expired token once, then saves under the name the service gives', async () => {
    const service = fakeService(fetchMock, {
      'GET /api/batch/9/zip': (request) =>
        request.headers.get('authorization') === 'Bearer fresh'
          ? new Response('zip', { headers: { 'content-disposition': 'attachment; filename="renamed.zip"' } })
          : new Response(null, { status: 401 }),
      'POST /api/auth/refresh': () => json({ access_token: 'fresh' }),
    });
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);

    await downloadFile('/api/batch/9/zip', 'renamed_papers.zip');
    expect(clicked).toEqual(['renamed.zip']);
    expect(revoke).toHaveBeenCalledWith('blob:x');
    expect(service.to('GET /api/batch/9/zip')).toHaveLength(2);
    expect(document.querySelectorAll('a[download]')).toHaveLength(0);
  });

  it('fails with the download message on another status', async () => {
    fakeService(fetchMock, { 'GET /api/summaries/3/docx': () => json({ detail: 'gone' }, 404) });
    await expect(downloadFile('/api/summaries/3/docx', 'summary.docx')).rejects.toThrow(new Error('下载失败 (404)'));
  });
});

/** A scripted XMLHttpRequest: each send answers with the next status and body. */
function fakeXhr(answers: { status: number; body: string; progress?: [number, number] }[]) {
  const sent: { url: string; headers: Record<string, string>; body: FormData }[] = [];
  class FakeXhr {
    status = 0;
    responseText = '';
    withCredentials = false;
    upload: { onprogress: ((event: ProgressEvent) => void) | null } = { onprogress: null };
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onabort: (() => void) | null = null;
    private url = '';
    private headers: Record<string, string> = {};
    open(_method: string, url: string) {
      this.url = url;
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    send(body: FormData) {
      sent.push({ url: this.url, headers: this.headers, body });
      const answer = answers.shift();
      setTimeout(() => {
        if (answer === undefined) return this.onerror?.();
        if (answer.progress) {
          const [loaded, total] = answer.progress;
          this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
        }
        this.status = answer.status;
        this.responseText = answer.body;
        this.onload?.();
      }, 0);
    }
  }
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
  return sent;
}

describe('uploadWithProgress', () => {
  const file = new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' });

  it('reports progress below 100, renews after a 401 and gives the answer', async () => {
    fakeService(fetchMock, { 'POST /api/auth/refresh': () => json({ access_token: 'fresh' }) });
    const sent = fakeXhr([
      { status: 401, body: '{"detail":"expired"}' },
      { status: 200, body: '[{"id":5}]', progress: [999, 1000] },
    ]);
    const progress: number[] = [];
    await expect(uploadWithProgress(3, file, (percent) => progress.push(percent))).resolves.toEqual([{ id: 5 }]);
    expect(progress).toEqual([99]);
    expect(sent.map((request) => request.headers.Authorization)).toEqual(['Bearer stale', 'Bearer fresh']);
    expect(sent[0]!.url).toBe(`${window.location.origin}/api/groups/3/papers`);
    expect((sent[0]!.body.get('files') as File).name).toBe('paper.pdf');
    expect(currentAccessToken()).toBe('fresh');
  });

  it.each<[string, { status: number; body: string }[], unknown]>([
    ['a refusal with a detail', [{ status: 413, body: '{"detail":"文件过大"}' }], new ApiError(413, '文件过大')],
    ['a refusal without one', [{ status: 500, body: 'oops' }], new ApiError(500, '上传失败 (500)')],
    ['a success that is not JSON', [{ status: 200, body: '<html>' }], new Error('服务器返回了无法识别的上传结果')],
    ['no connection', [], new Error(`无法连接服务器：${window.location.origin}`)],
  ])('fails on %s', async (_name, answers, expected) => {
    fakeXhr(answers);
    const failure = await uploadWithProgress(3, file, () => undefined).catch((error: unknown) => error);
    expect(failure).toEqual(expected);
    if (expected instanceof ApiError) expect(failure).toMatchObject({ status: expected.status });
  });
});
