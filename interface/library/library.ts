// Typed calls for the library screens: the `api` methods with their answers parsed into records.
import { api } from '../foundation/api';
import { type Group, type Paper, parseGroups, parsePaper, parsePapers } from './records';

/** Message for an answer that is not the record a screen asked for. */
export const unusablePaperAnswerMessage = '服务器返回了无法识别的文献信息';

async function onePaper(answer: Promise<unknown>): Promise<Paper> {
  const paper = parsePaper(await answer);
  if (paper === null) throw new Error(unusablePaperAnswerMessage);
  return paper;
}

export const library = {
  listGroups: async (signal?: AbortSignal): Promise<Group[]> => parseGroups(await api.listGroups(signal)),
  listPapers: async (groupId: number, signal?: AbortSignal): Promise<Paper[]> =>
    parsePapers(await api.listPapers(groupId, signal)),
  listFavoritePapers: async (signal?: AbortSignal): Promise<Paper[]> =>
    parsePapers(await api.listFavoritePapers(signal)),
  getPaper: (id: number, signal?: AbortSignal): Promise<Paper> => onePaper(api.getPaper(id, signal)),
  renamePaper: (id: number, filename: string): Promise<Paper> => onePaper(api.renamePaper(id, filename)),
  editChineseTitle: (id: number, title: string): Promise<Paper> => onePaper(api.editChineseTitle(id, title)),
  generateChineseTitle: (id: number): Promise<Paper> => onePaper(api.generateChineseTitle(id)),
  uploadPapers: async (groupId: number, files: Iterable<Blob>): Promise<Paper[]> =>
    parsePapers(await api.uploadPapers(groupId, files)),
};
