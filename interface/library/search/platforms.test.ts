import { describe, expect, it } from 'vitest';
import { readSmartSearchLayout } from '../../foundation/storage';
import { canMove, defaultLayout, dropOnto, moveWithinRegion, toggleHidden } from './layout';
import { copiesQuery, defaultPlatformOrder, platformAddress, smartSearchPlatforms } from './platforms';

const platform = (id: string) => {
  const found = smartSearchPlatforms.find((candidate) => candidate.id === id);
  if (found === undefined) throw new Error(id);
  return found;
};

describe('search addresses', () => {
  it('offers the sixteen platforms in their default order', () => {
    expect(defaultPlatformOrder).toEqual([
      'cnki', 'wanfang', 'cqvip', 'scholar', 'scholar-mirror', 'wos', 'sciencedirect', 'scopus',
      'pubmed', 'ieee', 'springer', 'wiley', 'nature', 'acs', 'arxiv', 'semantic',
    ]);
    for (const each of smartSearchPlatforms) {
      expect(new URL(each.home).protocol).toBe('https:');
    }
  });

  const odd = ['deep  learning', 'A&B=c', 'C# #1', '可解释人工智能', '100% / ?x', 'x'.repeat(2000)];

  it.each(odd)('puts %j into every search address as one parameter value', (query) => {
    for (const each of smartSearchPlatforms) {
      const address = new URL(platformAddress(each, `  ${query} `));
      expect(address.protocol).toBe('https:');
      expect(address.hash).toBe('');
      if (copiesQuery(each)) {
        expect(address.href).toBe(each.home);
        continue;
      }
      const values = [...address.searchParams.entries()].filter(([, value]) => value.includes(query));
      expect(values, each.id).toHaveLength(1);
    }
  });

  it.each([
    ['cnki', 'https://kns.cnki.net/kns8s/defaultresult/index?kw=A%26B%20%23'],
    ['wanfang', 'https://s.wanfangdata.com.cn/paper?q=A%26B%20%23'],
    ['cqvip', 'https://www.cqvip.com/search?k=A%26B%20%23'],
    ['scholar', 'https://scholar.google.com/scholar?q=A%26B%20%23'],
    ['sciencedirect', 'https://www.sciencedirect.com/search?qs=A%26B%20%23'],
    ['scopus', 'https://www.scopus.com/results/results.uri?src=s&sot=b&s=TITLE-ABS-KEY(A%26B%20%23)'],
    ['pubmed', 'https://pubmed.ncbi.nlm.nih.gov/?term=A%26B%20%23'],
    ['ieee', 'https://ieeexplore.ieee.org/search/searchresult.jsp?queryText=A%26B%20%23'],
    ['springer', 'https://link.springer.com/search?query=A%26B%20%23'],
    ['wiley', 'https://onlinelibrary.wiley.com/action/doSearch?AllField=A%26B%20%23'],
    ['nature', 'https://www.nature.com/search?q=A%26B%20%23'],
    ['acs', 'https://pubs.acs.org/action/doSearch?AllField=A%26B%20%23'],
    ['arxiv', 'https://arxiv.org/search/?query=A%26B%20%23&searchtype=all'],
    ['semantic', 'https://www.semanticscholar.org/search?q=A%26B%20%23'],
    ['wos', 'https://www.webofscience.com/wos/woscc/basic-search'],
  ])('%s searches at %s', (id, address) => {
    expect(platformAddress(platform(id), 'A&B #')).toBe(address);
  });

  it('opens the home page for a query of spaces', () => {
    for (const each of smartSearchPlatforms) expect(platformAddress(each, '   ')).toBe(each.home);
  });

  it('copies the query only for the platforms without a query form', () => {
    expect(smartSearchPlatforms.filter(copiesQuery).map((each) => each.id)).toEqual(['scholar-mirror', 'wos']);
  });
});

describe('the tile layout', () => {
  it('reads a stored layout with an unknown id and three missing ones', () => {
    const stored = defaultPlatformOrder.filter((id) => !['cqvip', 'pubmed', 'arxiv'].includes(id)).reverse();
    const layout = readSmartSearchLayout(JSON.stringify({ order: ['gone', ...stored], hidden: ['gone', 'acs'] }), defaultPlatformOrder);
    expect(layout.order).toEqual([...stored, 'cqvip', 'pubmed', 'arxiv']);
    expect(layout.hidden).toEqual(['acs']);
  });

  it.each([
    ['cnki', -1, false],
    ['cnki', 1, true],
    ['cqvip', 1, false],
    ['scholar', -1, false],
    ['semantic', 1, false],
  ] as const)('%s moving %i is possible: %s', (id, step, possible) => {
    expect(canMove(defaultLayout(), id, step)).toBe(possible);
  });

  it('swaps with the neighbour of the same region', () => {
    expect(moveWithinRegion(defaultLayout(), 'wanfang', -1).order.slice(0, 3)).toEqual(['wanfang', 'cnki', 'cqvip']);
  });

  it.each([
    ['cqvip', 'cnki', ['cqvip', 'cnki', 'wanfang']],
    ['cnki', 'cqvip', ['wanfang', 'cnki', 'cqvip']],
  ])('dropping %s onto %s inserts it before the target', (dragged, target, zh) => {
    expect(dropOnto(defaultLayout(), dragged, target).order.slice(0, 3)).toEqual(zh);
  });

  it('ignores a drop across regions', () => {
    const layout = defaultLayout();
    expect(dropOnto(layout, 'cnki', 'arxiv')).toBe(layout);
  });

  it('hides and shows a platform', () => {
    const hidden = toggleHidden(defaultLayout(), 'nature');
    expect(hidden.hidden).toEqual(['nature']);
    expect(toggleHidden(hidden, 'nature').hidden).toEqual([]);
  });
});
