// The workbench's start and retry rounds against stubbed requests: failed uploads stay for the next
// start, uploaded papers are never sent twice, and a job's failed papers become the retry set.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import { group, makeCalls, paper, WorkspaceHarness } from '../papers/testing/workspaceHarness';
import { UploadWorkbench } from './UploadWorkbench';

vi.mock('../../reader/files', () => ({ cacheUploadedFiles: vi.fn(async () => undefined) }));

afterEach(() => vi.restoreAllMocks());

const groups = [group({ id: 1, name: '机器学习' })];
const pdf = (name: string) => new File(['%PDF'], name, { type: 'application/pdf', lastModified: 5 });

describe('UploadWorkbench', () => {
  it('renames what uploaded, uploads only the failed files again, and retries exactly the failed papers', async () => {
    const files = ['1.pdf', '2.pdf', '3.pdf', '4.pdf', '5.pdf'].map(pdf);
    const attempts = new Map<string, number>();
    const upload = vi.spyOn(api, 'uploadPaperWithProgress').mockImplementation(async (_group, file, onProgress) => {
      const name = (file as File).name;
      attempts.set(name, (attempts.get(name) ?? 0) + 1);
      if ((name === '2.pdf' || name === '4.pdf') && attempts.get(name) === 1) throw new Error('上传失败 (500)');
      onProgress(100);
      return [paper({ id: 10 + Number(name[0]), filename: name })];
    });
    const renamed: number[][] = [];
    vi.spyOn(api, 'renameGroupPapers').mockImplementation(async (_group, _crossref, pattern, lang, ids) => {
      expect([pattern, lang]).toEqual(['{author}-{title}-{year}', 'en']);
      renamed.push(ids as number[]);
      return { id: renamed.length, status: 'pending', file_count: ids.length, processed: 0, items: [], error: null };
    });
    // Job 2 fails its second paper (id 14 in ascending order).
    vi.spyOn(api, 'getBatch').mockImplementation(async (id) => {
      const ids = [...(renamed[Number(id) - 1] ?? [])].sort((a, b) => a - b);
      const items = ids.map((paperId) => ({
        original_name: `${paperId}.pdf`,
        new_name: `new-${paperId}.pdf`,
        year: '',
        source: id === 2 && paperId === 14 ? '失败：未能识别' : 'PDF 元数据',
      }));
      return { id, status: 'done', file_count: ids.length, processed: ids.length, items, error: null };
    });

    const calls = makeCalls(groups);
    render(
      <WorkspaceHarness calls={calls} groups={groups} initialView={{ kind: 'group', groupId: 1 }}>
        <UploadWorkbench groupId={1} initialFiles={files} onClose={() => undefined} onComplete={() => undefined} />
      </WorkspaceHarness>,
    );
    const dialog = screen.getByRole('dialog', { name: '批量上传并改名' });
    const start = () => fireEvent.click(within(dialog).getByRole('button', { name: /上传并改名|重新开始改名/ }));

    start();
    await within(dialog).findByText('2 个文件上传失败，其余文件已进入改名流程');
    expect(renamed).toEqual([[11, 13, 15]]);
    await within(dialog).findByText('已完成 3 个文件', undefined, { timeout: 4000 });
    expect(within(dialog).getByText('2 个文件待处理')).toBeTruthy();

    start();
    await within(dialog).findByText('1 个改名成功，1 个失败', undefined, { timeout: 4000 });
    expect(upload).toHaveBeenCalledTimes(7);
    expect(renamed[1]).toEqual([12, 14]);
    await waitFor(() =>
      expect(dialog.querySelector('.uw-notice')?.textContent).toBe(
        '1 个文件未成功改名，已保留原文件名；可点击“重新开始改名”重试。',
      ),
    );
    expect(within(dialog).getByRole('button', { name: '重新开始改名' })).toBeTruthy();
    expect((within(dialog).getByLabelText('保存到分组') as HTMLSelectElement).disabled).toBe(true);

    start();
    await waitFor(() => expect(renamed).toHaveLength(3));
    expect(renamed[2]).toEqual([14]);
    expect(upload).toHaveBeenCalledTimes(7);
    expect(calls.reloadGroups).toHaveBeenCalled();
  }, 15_000);
});
