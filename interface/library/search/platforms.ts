// The outside literature databases the search launcher opens, with their search addresses. Each
// query is percent-encoded as one URI component wherever it is inserted.

export type PlatformRegion = 'zh' | 'intl';

export interface SmartSearchPlatform {
  id: string;
  name: string;
  region: PlatformRegion;
  /** The platform's web domain, shown as the tile's caption. */
  domain: string;
  home: string;
  /** Icon file under /platform-icons/. */
  icon: string;
  /** The search page for a present (trimmed, non-empty) query; null when the page takes no query. */
  search: ((query: string) => string) | null;
}

const q = encodeURIComponent;

/** The address of the Google Scholar mirror; a mirror has no query form of its own. */
export const scholarMirrorAddress = 'https://scholar.lanfanshu.cn/';

export const smartSearchPlatforms: readonly SmartSearchPlatform[] = [
  {
    id: 'cnki',
    name: '中国知网',
    region: 'zh',
    domain: 'cnki.net',
    home: 'https://www.cnki.net/',
    icon: 'cnki.ico',
    search: (query) => `https://kns.cnki.net/kns8s/defaultresult/index?kw=${q(query)}`,
  },
  {
    id: 'wanfang',
    name: '万方数据',
    region: 'zh',
    domain: 'wanfangdata.com.cn',
    home: 'https://www.wanfangdata.com.cn/',
    icon: 'wanfang.png',
    search: (query) => `https://s.wanfangdata.com.cn/paper?q=${q(query)}`,
  },
  {
    id: 'cqvip',
    name: '维普资讯',
    region: 'zh',
    domain: 'cqvip.com',
    home: 'https://www.cqvip.com/',
    icon: 'cqvip.ico',
    search: (query) => `https://www.cqvip.com/search?k=${q(query)}`,
  },
  {
    id: 'scholar',
    name: '谷歌学术',
    region: 'intl',
    domain: 'scholar.google.com',
    home: 'https://scholar.google.com/',
    icon: 'scholar.png',
    search: (query) => `https://scholar.google.com/scholar?q=${q(query)}`,
  },
  {
    id: 'scholar-mirror',
    name: '谷歌学术镜像',
    region: 'intl',
    domain: new URL(scholarMirrorAddress).hostname,
    home: scholarMirrorAddress,
    icon: 'scholar-mirror.png',
    search: null,
  },
  {
    id: 'wos',
    name: 'Web of Science',
    region: 'intl',
    domain: 'webofscience.com',
    home: 'https://www.webofscience.com/wos/woscc/basic-search',
    icon: 'wos.png',
    search: null,
  },
  {
    id: 'sciencedirect',
    name: 'ScienceDirect',
    region: 'intl',
    domain: 'sciencedirect.com',
    home: 'https://www.sciencedirect.com/',
    icon: 'sciencedirect.png',
    search: (query) => `https://www.sciencedirect.com/search?qs=${q(query)}`,
  },
  {
    id: 'scopus',
    name: 'Scopus',
    region: 'intl',
    domain: 'scopus.com',
    home: 'https://www.scopus.com/',
    icon: 'scopus.svg',
    search: (query) => `https://www.scopus.com/results/results.uri?src=s&sot=b&s=${q(`TITLE-ABS-KEY(${query})`)}`,
  },
  {
    id: 'pubmed',
    name: 'PubMed',
    region: 'intl',
    domain: 'pubmed.ncbi.nlm.nih.gov',
    home: 'https://pubmed.ncbi.nlm.nih.gov/',
    icon: 'pubmed.png',
    search: (query) => `https://pubmed.ncbi.nlm.nih.gov/?term=${q(query)}`,
  },
  {
    id: 'ieee',
    name: 'IEEE Xplore',
    region: 'intl',
    domain: 'ieeexplore.ieee.org',
    home: 'https://ieeexplore.ieee.org/',
    icon: 'ieee.jpg',
    search: (query) => `https://ieeexplore.ieee.org/search/searchresult.jsp?queryText=${q(query)}`,
  },
  {
    id: 'springer',
    name: 'SpringerLink',
    region: 'intl',
    domain: 'link.springer.com',
    home: 'https://link.springer.com/',
    icon: 'springer.png',
    search: (query) => `https://link.springer.com/search?query=${q(query)}`,
  },
  {
    id: 'wiley',
    name: 'Wiley Online Library',
    region: 'intl',
    domain: 'onlinelibrary.wiley.com',
    home: 'https://onlinelibrary.wiley.com/',
    icon: 'wiley.png',
    search: (query) => `https://onlinelibrary.wiley.com/action/doSearch?AllField=${q(query)}`,
  },
  {
    id: 'nature',
    name: 'Nature',
    region: 'intl',
    domain: 'nature.com',
    home: 'https://www.nature.com/',
    icon: 'nature.png',
    search: (query) => `https://www.nature.com/search?q=${q(query)}`,
  },
  {
    id: 'acs',
    name: 'ACS Publications',
    region: 'intl',
    domain: 'pubs.acs.org',
    home: 'https://pubs.acs.org/',
    icon: 'acs.png',
    search: (query) => `https://pubs.acs.org/action/doSearch?AllField=${q(query)}`,
  },
  {
    id: 'arxiv',
    name: 'arXiv',
    region: 'intl',
    domain: 'arxiv.org',
    home: 'https://arxiv.org/',
    icon: 'arxiv.png',
    search: (query) => `https://arxiv.org/search/?query=${q(query)}&searchtype=all`,
  },
  {
    id: 'semantic',
    name: 'Semantic Scholar',
    region: 'intl',
    domain: 'semanticscholar.org',
    home: 'https://www.semanticscholar.org/',
    icon: 'semantic.png',
    search: (query) => `https://www.semanticscholar.org/search?q=${q(query)}`,
  },
];

export const defaultPlatformOrder: readonly string[] = smartSearchPlatforms.map((platform) => platform.id);

/** Platforms whose search page cannot take the query from the address: the query is copied instead. */
export const copiesQuery = (platform: SmartSearchPlatform): boolean => platform.search === null;

/** The address a tile opens: the search page for a present query, else the home page. */
export function platformAddress(platform: SmartSearchPlatform, rawQuery: string): string {
  const query = rawQuery.trim();
  return query !== '' && platform.search !== null ? platform.search(query) : platform.home;
}
