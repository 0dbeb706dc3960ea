import { lazy, Suspense, useEffect } from 'react';
import { Outlet } from 'react-router';
import { startShareLinkListener } from '../deepLink/shareLinkListener';
import { isDesktop } from '../platform';
import { AuthProvider } from '../session/AuthProvider';
import { AppFrame } from './AppFrame';
import { usePageViews, useScrollOnNavigation } from './navigationEffects';

// Updates exist only on the desktop, so the website never loads the dialog's code.
const UpdateDialog = lazy(async () => ({ default: (await import('../update/UpdateDialog')).UpdateDialog }));

/** On the desktop, share deep links opened by the system take the page to the shared-paper view. */
function useShareLinkListener(web: boolean) {
  useEffect(() => {
    if (web) return undefined;
    let stop: (() => void) | null = null;
    let ended = false;
    startShareLinkListener().then(
      (started) => (ended ? started() : (stop = started)),
      () => undefined, // the shell runs on without it
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, [web]);
}

function App() {
  const web = !isDesktop();
  usePageViews(web);
  useScrollOnNavigation(web);
  useShareLinkListener(web);
  return (
    <AppFrame>
      <Outlet />
      {!web && (
        <Suspense fallback={null}>
          <UpdateDialog />
        </Suspense>
      )}
    </AppFrame>
  );
}

/** The root of the route tree: the session inside the router, then the frame around every page. */
export function AppRoot() {
  return (
    <AuthProvider>
      <App />
    </AuthProvider>
  );
}
