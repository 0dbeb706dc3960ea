import { Navigate, type RouteObject } from 'react-router';
import { guardChunkLoad } from '../foundation/shell/chunkReload';
import { PageLoading } from '../foundation/shell/PageLoading';
import { adminSections } from './sections';

const fallback = <PageLoading />;

/**
 * "/admin" and its sections. The console's code loads on demand; the session guard sits around this
 * route in the table, the administrator check inside the console.
 */
export const adminRoute: RouteObject = {
  path: '/admin',
  lazy: guardChunkLoad(async () => ({ Component: (await import('./AdminConsole')).AdminConsole })),
  hydrateFallbackElement: fallback,
  children: [
    {
      index: true,
      lazy: guardChunkLoad(async () => ({ Component: (await import('./OverviewPage')).OverviewPage })),
      hydrateFallbackElement: fallback,
    },
    { path: 'records', element: <Navigate to="/admin/ai-usage?tab=records" replace /> },
    ...adminSections.map(
      (section): RouteObject => ({
        path: section.path,
        lazy: guardChunkLoad(async () => {
          const { SectionPendingPage } = await import('./SectionPendingPage');
          return { element: <SectionPendingPage section={section} /> };
        }),
        hydrateFallbackElement: fallback,
      }),
    ),
  ],
};
