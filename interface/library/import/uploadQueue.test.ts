import { describe, expect, it } from 'vitest';
import { addToQueue, fileIdentity, formatFileSize, newQueueItem, queueNotice, type UploadQueueItem, workSet } from './uploadQueue';

const file = (name: string, size = 10, type = 'application/pdf', lastModified = 1) => {
  const made = new File([], name, { type, lastModified });
  Object.defineProperty(made, 'size', { value: size });
  return made;
};

describe('the upload queue', () => {
  it('keys a file by name, size and modification time', () => {
    expect(fileIdentity(file('a.pdf', 3, '', 7))).toBe('a.pdf\u00003\u00007');
  });

  it.each([
    ['x.PDF', 0, '', 'pending', false, undefined],
    ['paper.pdf', 100 * 1024 * 1024, 'application/pdf', 'pending', false, undefined],
    ['scan', 10, 'application/pdf', 'pending', false, undefined],
    ['notes.txt', 10, 'text/plain', 'failed', true, '仅支持 PDF 文件'],
    ['big.pdf', 100 * 1024 * 1024 + 1, 'application/pdf', 'failed', true, '单个文件不能超过 100MB'],
    ['huge.pdf', 101 * 1024 * 1024, '', 'failed', true, '单个文件不能超过 100MB'],
  ])('queues %s (%i bytes, type %j) as %s', (name, size, type, status, invalid, error) => {
    const item = newQueueItem(file(name, size, type));
    expect(item).toMatchObject({ status, invalid, progress: 0 });
    expect(item.error).toBe(error);
  });

  it('gives every queued entry its own id, even for the same file', () => {
    const same = file('a.pdf');
    expect(newQueueItem(same, 1, 0.1).id).not.toBe(newQueueItem(same, 1, 0.2).id);
  });

  it.each([
    ['the same file twice', [file('a.pdf'), file('a.pdf')], 1, 1, 0, '1 个重复文件已跳过'],
    ['120 files', Array.from({ length: 120 }, (_, i) => file(`${i}.pdf`)), 100, 0, 20, '队列最多保留 100 个文件'],
    [
      'duplicates and overflow',
      [...Array.from({ length: 101 }, (_, i) => file(`${i}.pdf`)), file('0.pdf')],
      100,
      0,
      2,
      '队列最多保留 100 个文件',
    ],
    ['a same name of another size', [file('a.pdf', 1), file('a.pdf', 2)], 2, 0, 0, ''],
  ])('adding %s', (_, files, queued, duplicates, overflow, notice) => {
    const added = addToQueue([], files);
    expect(added.queue).toHaveLength(queued);
    expect([added.duplicates, added.overflow]).toEqual([duplicates, overflow]);
    expect(queueNotice(added)).toBe(notice);
  });

  it('joins both notices and counts duplicates of entries already queued', () => {
    const first = addToQueue([], Array.from({ length: 99 }, (_, i) => file(`${i}.pdf`)));
    const added = addToQueue(first.queue, [file('1.pdf'), file('new.pdf'), file('late.pdf')]);
    expect(queueNotice(added)).toBe('1 个重复文件已跳过；队列最多保留 100 个文件');
  });

  it('works on pending items and failed ones that can be uploaded and have no paper', () => {
    const item = (status: UploadQueueItem['status'], invalid = false, paperId?: number): UploadQueueItem => ({
      ...newQueueItem(file(`${status}${invalid}${paperId}.pdf`)),
      status,
      invalid,
      paperId,
    });
    const queue = [item('pending'), item('failed'), item('failed', true), item('failed', false, 4), item('success', false, 5), item('uploading')];
    expect(workSet(queue).map((entry) => entry.file.name)).toEqual(['pendingfalseundefined.pdf', 'failedfalseundefined.pdf']);
  });

  it.each([
    [0, '0.1 KB'],
    [100, '0.1 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.00 MB'],
    [5.5 * 1024 * 1024, '5.50 MB'],
    [10 * 1024 * 1024, '10.0 MB'],
  ])('shows %i bytes as %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
