// The workspace's copy of the library: the groups, the number of favourites and the data version that
// list views watch. Every load takes a sequence number, and only the latest answer is stored.
import { useCallback, useEffect, useRef, useState } from 'react';
import { library } from '../library';
import type { Group, Paper } from '../records';

export function useLibraryData(userId: number | null) {
  const [groups, setGroups] = useState<Group[]>([]);
  const groupsRef = useRef(groups);
  groupsRef.current = groups;
  const [favoriteCount, setFavoriteCount] = useState(0);
  const [dataVersion, setDataVersion] = useState(0);

  const groupsSeq = useRef(0);
  const reloadGroups = useCallback(async () => {
    const mine = ++groupsSeq.current;
    const list = await library.listGroups();
    if (mine === groupsSeq.current) setGroups(list);
    return list;
  }, []);

  const favoritesSeq = useRef(0);
  const loadFavorites = useCallback(async (): Promise<Paper[]> => {
    const mine = ++favoritesSeq.current;
    const list = await library.listFavoritePapers();
    if (mine === favoritesSeq.current) setFavoriteCount(list.length);
    return list;
  }, []);

  /** Stores groups loaded elsewhere (the start-up); an older reload still under way must not overwrite them. */
  const adoptGroups = useCallback((list: Group[]) => {
    groupsSeq.current += 1;
    setGroups(list);
  }, []);

  /** Groups and favourites together; resolves to the favourites. */
  const refreshLibrary = useCallback(async () => {
    const [, favorites] = await Promise.all([reloadGroups(), loadFavorites()]);
    return favorites;
  }, [reloadGroups, loadFavorites]);

  useEffect(() => {
    loadFavorites().catch(() => undefined);
  }, [dataVersion, userId, loadFavorites]);

  const bumpData = useCallback(() => setDataVersion((version) => version + 1), []);

  return { groups, adoptGroups, groupsRef, favoriteCount, dataVersion, bumpData, reloadGroups, refreshLibrary };
}
