import type { RouteObject } from 'react-router';
import { NotFoundPage } from './NotFoundPage';
import { PlaceholderHome } from './PlaceholderHome';

/** The route table; the same for both routers (fragment routing on the desktop, paths on the web). */
export const appRoutes: RouteObject[] = [
  { path: '/', element: <PlaceholderHome /> },
  { path: '/app/*', element: <PlaceholderHome /> },
  { path: '*', element: <NotFoundPage /> },
];
