// What the paper table changes on the service: the favourite star, deleting one or many papers, moving
// many to a group and merging an edited record. The rows follow each change through `setRows`, the
// star before the service answers and back again when it refuses.
import { useRef, useState } from 'react';
import { api, isAbortError } from '../../foundation/api';
import { messageOf } from '../feedback';
import type { Paper } from '../records';
import { useWorkspace } from '../workspace/context';
import { byIdDescending, deletePaper, deletePapers, deleteReport, movePapers, moveReport } from './paperActions';

export interface PaperChangesOptions {
  rows: readonly Paper[];
  setRows: (update: (rows: Paper[]) => Paper[]) => void;
  /** Favourites keep moved rows and drop unstarred ones; a group drops moved rows. */
  listKind: 'favorites' | 'group';
  onError: (message: string) => void;
}

export function usePaperChanges({ rows, setRows, listKind, onError }: PaperChangesOptions) {
  const ws = useWorkspace();
  const [bulkBusy, setBulkBusy] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [favoriteBusy, setFavoriteBusy] = useState<ReadonlySet<number>>(() => new Set());
  const favoriteBusyRef = useRef(new Set<number>());
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  const closePreviewOf = (ids: ReadonlySet<number>) =>
    ws.setSelected((current) => (current?.kind === 'paper-preview' && ids.has(current.id) ? null : current));

  const afterDeleted = (ids: readonly number[]) => {
    const gone = new Set(ids);
    setRows((current) => current.filter((row) => !gone.has(row.id)));
    for (const id of ids) ws.closePaper(id);
    closePreviewOf(gone);
    ws.bumpData();
    ws.reloadGroups().catch(() => undefined);
  };

  const toggleFavorite = async (paper: Paper) => {
    if (favoriteBusyRef.current.has(paper.id)) return;
    favoriteBusyRef.current.add(paper.id);
    setFavoriteBusy(new Set(favoriteBusyRef.current));
    const wanted = !paper.is_favorite;
    const removes = listKind === 'favorites' && !wanted;
    setRows((current) =>
      removes
        ? current.filter((row) => row.id !== paper.id)
        : current.map((row) => (row.id === paper.id ? { ...row, is_favorite: wanted } : row)),
    );
    try {
      await api.setPaperFavorite(paper.id, wanted);
      ws.bumpData();
    } catch (error) {
      setRows((current) =>
        removes
          ? byIdDescending([...current.filter((row) => row.id !== paper.id), paper])
          : current.map((row) => (row.id === paper.id ? { ...row, is_favorite: paper.is_favorite } : row)),
      );
      if (!isAbortError(error)) onError('收藏状态保存失败，请重试');
    } finally {
      favoriteBusyRef.current.delete(paper.id);
      setFavoriteBusy(new Set(favoriteBusyRef.current));
    }
  };

  const deleteOne = async (paper: Paper) => {
    if (!rowsRef.current.some((row) => row.id === paper.id)) return;
    setDeleting(true);
    try {
      await deletePaper(paper.id);
      afterDeleted([paper.id]);
    } catch (error) {
      if (!isAbortError(error)) onError(messageOf(error, '删除失败'));
    } finally {
      setDeleting(false);
    }
  };

  const deleteMany = async (chosen: number[]) => {
    // Papers that left the list while the question was open are not the user's to delete any more.
    const present = new Set(rowsRef.current.map((row) => row.id));
    const ids = chosen.filter((id) => present.has(id));
    if (ids.length === 0) return;
    setBulkBusy(true);
    try {
      const { succeeded, failed } = await deletePapers(ids);
      if (succeeded.length > 0) afterDeleted(succeeded);
      if (failed.length > 0) onError(deleteReport(succeeded.length, failed.length));
    } catch (error) {
      onError(messageOf(error, '批量删除失败'));
    } finally {
      setBulkBusy(false);
    }
  };

  const moveMany = async (ids: number[], target: number) => {
    if (bulkBusy || ids.length === 0) return;
    setBulkBusy(true);
    try {
      const { succeeded, failed } = await movePapers(ids, target);
      if (succeeded.length > 0) {
        const moved = new Set(succeeded);
        if (listKind === 'favorites') {
          setRows((current) => current.map((row) => (moved.has(row.id) ? { ...row, group_id: target } : row)));
        } else {
          setRows((current) => current.filter((row) => !moved.has(row.id)));
          closePreviewOf(moved);
        }
        ws.bumpData();
        ws.reloadGroups().catch(() => undefined);
      }
      if (failed.length > 0) onError(moveReport(succeeded.length, failed.length));
    } catch (error) {
      onError(messageOf(error, '批量移动失败'));
    } finally {
      setBulkBusy(false);
    }
  };

  const mergeRecord = (paper: Paper) =>
    setRows((current) => current.map((row) => (row.id === paper.id ? { ...row, ...paper } : row)));

  return { bulkBusy, deleting, favoriteBusy, toggleFavorite, deleteOne, deleteMany, moveMany, mergeRecord };
}
