import { Outlet } from 'react-router';
import { isDesktop } from '../platform';
import { AuthProvider } from '../session/AuthProvider';
import { UpdateDialog } from '../update/UpdateDialog';
import { AppFrame } from './AppFrame';
import { usePageViews, useScrollOnNavigation } from './navigationEffects';

function App() {
  const web = !isDesktop();
  usePageViews(web);
  useScrollOnNavigation(web);
  return (
    <AppFrame>
      <Outlet />
      <UpdateDialog />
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
