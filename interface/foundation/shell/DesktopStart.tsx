import { Navigate } from 'react-router';
import { useAuth } from '../session/AuthProvider';
import { PageLoading } from './PageLoading';

/** "/" on the desktop, which has no landing page: the workspace when signed in, else sign-in. */
export function DesktopStart() {
  const { user, loading } = useAuth();
  if (loading) return <PageLoading />;
  return <Navigate to={user === null ? '/login' : '/app'} replace />;
}
