import { useEffect, useState } from 'react';
import { Navigate } from 'react-router';
import { routeOfFirstShareLink } from '../deepLink/shareLinkListener';
import { invokeFacility } from '../platform';
import { useAuth } from '../session/AuthProvider';
import { PageLoading } from './PageLoading';

/**
 * The route of the share link the client was started with, read once: undefined while reading, null
 * when there is none (or the host cannot tell).
 */
function useStartShareRoute(): string | null | undefined {
  const [route, setRoute] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let current = true;
    invokeFacility('deep_link', 'get_current', {}).then(
      (urls) => current && setRoute(routeOfFirstShareLink(urls)),
      () => current && setRoute(null),
    );
    return () => {
      current = false;
    };
  }, []);
  return route;
}

/**
 * "/" on the desktop, which has no landing page: the shared paper when the client was started with a
 * share link, else the workspace when signed in, else sign-in. Waiting for the start-up links keeps
 * this redirect from replacing the shared view the deep-link listener goes to.
 */
export function DesktopStart() {
  const { user, loading } = useAuth();
  const shareRoute = useStartShareRoute();
  if (loading || shareRoute === undefined) return <PageLoading />;
  if (shareRoute !== null) return <Navigate to={shareRoute} replace />;
  return <Navigate to={user === null ? '/login' : '/app'} replace />;
}
