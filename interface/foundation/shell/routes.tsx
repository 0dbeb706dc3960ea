import { Navigate, Outlet, type RouteObject } from 'react-router';
import { adminRoute } from '../../admin/routes';
import { landingRoute, websitePageRoutes } from '../../website/routes';
import { AuthLayout } from '../session/AuthLayout';
import { LoginPage } from '../session/LoginPage';
import { RegisterPage } from '../session/RegisterPage';
import { RequireAuth } from '../session/RequireAuth';
import { ResetPasswordPage } from '../session/ResetPasswordPage';
import { AppRoot } from './AppRoot';
import { DesktopStart } from './DesktopStart';
import { NotFoundPage } from './NotFoundPage';
import { guardedRoute as guarded, lazyPage } from './lazyPage';
import { RouteErrorPage } from './RouteErrorPage';

const redirect = (path: string, to: string): RouteObject => ({ path, element: <Navigate to={to} replace /> });

/**
 * The route table. The most specific path wins and "*" catches the rest. Desktop and web differ only
 * at "/": the desktop has no landing page and sends the user on to the workspace or to sign-in.
 */
export function createAppRoutes(desktop: boolean): RouteObject[] {
  const pages: RouteObject[] = [
    desktop ? { path: '/', element: <DesktopStart /> } : guarded(landingRoute),
    ...websitePageRoutes.map(guarded),
    lazyPage('/membership', async () => (await import('./LaterReleasePages')).MembershipPage),
    redirect('/pricing', '/membership'),
    redirect('/account/membership', '/membership?view=account'),
    lazyPage('/share/:publicId', async () => (await import('../../reader/share/SharePage')).SharePage),
    {
      // The account screens; the frame sends a signed-in user on to the workspace.
      element: <AuthLayout />,
      children: [
        { path: '/login', element: <LoginPage /> },
        { path: '/register', element: <RegisterPage /> },
        { path: '/reset-password', element: <ResetPasswordPage /> },
      ],
    },
    {
      element: (
        <RequireAuth>
          <Outlet />
        </RequireAuth>
      ),
      children: [
        lazyPage('/app/*', async () => (await import('../../library/workspace/Workspace')).Workspace),
        adminRoute,
      ],
    },
    redirect('/addmin/*', '/admin'),
    redirect('/dashboard/*', '/app'),
    { path: '*', element: <NotFoundPage /> },
  ];
  return [
    {
      element: <AppRoot />,
      // The error page sits inside the frame, so the banner and the session stay in place.
      children: [{ errorElement: <RouteErrorPage />, children: pages }],
    },
  ];
}
