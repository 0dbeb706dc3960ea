// Long lists: the first elements reach the caller before the answer ends, and an unchanged list is
// asked for with its tag and answered from the kept copy.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceFetch } from '../platform/serviceFetch';
import { storeAccessToken } from '../session/tokenStore';
import { forgetLists, requestList } from './listRequest';
import { fakeService, json } from './testing/fakeService';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);
const path = '/api/groups/4/papers';
const key = `GET ${path}`;

beforeEach(() => {
  storeAccessToken('t1');
  forgetLists();
});

describe('requestList', () => {
  it('hands out the first elements while the rest of the answer is still coming', async () => {
    let finish: () => void = () => undefined;
    const encoder = new TextEncoder();
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(encoder.encode('[{"id":1},{"id":2},{"id"'));
        finish = () => {
          controller.enqueue(encoder.encode(':3}]'));
          controller.close();
          finish = () => undefined;
        };
      },
    });
    fakeService(fetchMock, { [key]: () => new Response(body, { headers: { 'content-type': 'application/json' } }) });
    const partials: unknown[][] = [];
    const whole = requestList(path, {
      onPartial: (items) => {
        partials.push([...items]);
        finish();
      },
    });
    expect(await whole).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }]);
    expect(partials[0]).toEqual([{ id: 1 }, { id: 2 }]);
  });

  it('asks again with the tag it holds and gives the kept list on 304', async () => {
    const service = fakeService(fetchMock, { [key]: () => json([{ id: 1 }], 200, { ETag: 'W/"7-1"' }) });
    const first = await requestList(path);
    expect(service.to(key)[0]!.headers.get('if-none-match')).toBeNull();
    service.route(key, () => new Response(null, { status: 304, headers: { ETag: 'W/"7-1"' } }));
    expect(await requestList(path)).toBe(first);
    expect(service.to(key)[1]!.headers.get('if-none-match')).toBe('W/"7-1"');
    // A changed list replaces the copy; after sign-out nothing is kept.
    service.route(key, () => json([{ id: 2 }], 200, { ETag: 'W/"7-2"' }));
    expect(await requestList(path)).toEqual([{ id: 2 }]);
    expect(service.to(key)[2]!.headers.get('if-none-match')).toBe('W/"7-1"');
    forgetLists();
    await requestList(path);
    expect(service.to(key)[3]!.headers.get('if-none-match')).toBeNull();
  });

  it('reports an answer that is not a list as unrecognised', async () => {
    fakeService(fetchMock, { [key]: () => json({ not: 'a list' }) });
    await expect(requestList(path)).rejects.toThrow('服务器返回了无法识别的结果');
  });
});
