// Search result pages cached per (field, trimmed query, folder, page), oldest evicted first; and the
// rule that only the latest request may change the list.
import type { PaperCard } from './api';

export type SearchPage = { items: PaperCard[]; total: number };
export const searchCacheSize = 60;

export const searchKey = (field: string, query: string, groupId: number | null, page: number) =>
  JSON.stringify([field, query.trim(), groupId ?? 'all', page]);

export class SearchCache {
  private readonly pages = new Map<string, SearchPage>();
  constructor(private readonly limit = searchCacheSize) {}
  get(key: string) {
    return this.pages.get(key);
  }
  set(key: string, page: SearchPage) {
    this.pages.delete(key);
    this.pages.set(key, page);
    while (this.pages.size > this.limit) this.pages.delete(this.pages.keys().next().value as string);
  }
  get size() {
    return this.pages.size;
  }
}

/** Numbers requests; an answer is applied only when its request is still the latest. */
export class LatestOnly {
  private latest = 0;
  begin(): () => boolean {
    const ticket = ++this.latest;
    return () => ticket === this.latest;
  }
}
