// Typed calls for the library screens: the `api` methods with their answers parsed into records.
import { api, type ListOptions } from '../foundation/api';
import { type Group, type Paper, parseGroups, parsePaper, parsePapers } from './records';

/** Message for an answer that is not the record a screen asked for. */
export const unusablePaperAnswerMessage = '服务器返回了无法识别的文献信息';

async function onePaper(answer: Promise<unknown>): Promise<Paper> {
  const paper = parsePaper(await answer);
  if (paper === null) throw new Error(unusablePaperAnswerMessage);
  return paper;
}

export interface PaperListOptions {
  signal?: AbortSignal;
  /** The first papers of a long list, once, while the rest is still arriving. */
  onFirstRows?: (papers: Paper[]) => void;
}

// An unchanged list comes back as the same array from the request layer: parsed once.
const parsedLists = new WeakMap<readonly unknown[], Paper[]>();

function parsedList(items: unknown[]): Paper[] {
  let papers = parsedLists.get(items);
  if (papers === undefined) {
    papers = parsePapers(items);
    parsedLists.set(items, papers);
  }
  return papers;
}

function listOptions({ signal, onFirstRows }: PaperListOptions = {}): ListOptions {
  if (onFirstRows === undefined) return { signal };
  let told = false;
  const onPartial = (items: readonly unknown[]) => {
    if (told) return;
    told = true;
    onFirstRows(parsePapers(items));
  };
  return { signal, onPartial };
}

export const library = {
  listGroups: async (signal?: AbortSignal): Promise<Group[]> => parseGroups(await api.listGroups(signal)),
  listPapers: async (groupId: number, options?: PaperListOptions): Promise<Paper[]> =>
    parsedList(await api.listPapers(groupId, listOptions(options))),
  listFavoritePapers: async (options?: PaperListOptions): Promise<Paper[]> =>
    parsedList(await api.listFavoritePapers(listOptions(options))),
  getPaper: (id: number, signal?: AbortSignal): Promise<Paper> => onePaper(api.getPaper(id, signal)),
  renamePaper: (id: number, filename: string): Promise<Paper> => onePaper(api.renamePaper(id, filename)),
  editChineseTitle: (id: number, title: string): Promise<Paper> => onePaper(api.editChineseTitle(id, title)),
  generateChineseTitle: (id: number): Promise<Paper> => onePaper(api.generateChineseTitle(id)),
  uploadPapers: async (groupId: number, files: Iterable<Blob>): Promise<Paper[]> =>
    parsePapers(await api.uploadPapers(groupId, files)),
};
