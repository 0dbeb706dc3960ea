import { describe, expect, it } from 'vitest';
import table from '../../../tests/shared/share-deep-links.json';
import { shareDeepLink, shareRouteFromDeepLink } from './shareLink';

describe('shareRouteFromDeepLink', () => {
  it.each(table.cases)('$name', ({ url, route }) => {
    expect(shareRouteFromDeepLink(url)).toBe(route);
  });

  it('reads back the link the landing page builds', () => {
    const link = shareDeepLink('Ab0_-Ab0_-Ab0_-Ab0_-Ab', 'Zy9-_Zy9-_Zy9-_Zy9-_Zy9-_Zy9');
    expect(shareRouteFromDeepLink(link)).toBe('/share/Ab0_-Ab0_-Ab0_-Ab0_-Ab?launch_code=Zy9-_Zy9-_Zy9-_Zy9-_Zy9-_Zy9');
  });
});
