import type { ComponentType } from 'react';
import type { RouteObject } from 'react-router';
import { guardChunkLoad } from './chunkReload';
import { PageLoading } from './PageLoading';

/**
 * A route whose page is its own code chunk, loaded on first visit; "加载中…" stands in while the first
 * page of a visit loads. A chunk that fails to load goes to the reload guard first.
 */
export function lazyPage(path: string, load: () => Promise<ComponentType>): RouteObject {
  return {
    path,
    lazy: guardChunkLoad(async () => ({ Component: await load() })),
    hydrateFallbackElement: <PageLoading />,
  };
}

/** The same route with its loader behind the reload guard. */
export function guardedRoute(route: RouteObject): RouteObject {
  const { lazy } = route;
  if (typeof lazy !== 'function') return route;
  return { ...route, lazy: guardChunkLoad(lazy) } as RouteObject;
}
