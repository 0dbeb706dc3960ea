import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router';
import { useAuth } from './AuthProvider';
import './session.css';

/**
 * Shows `children` to a signed-in user. While the start-up check runs it shows a loading line; a
 * signed-out visitor is sent to sign-in, which returns to this path (without its query) afterwards.
 */
export function RequireAuth({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  const location = useLocation();
  if (loading) return <p className="session-loading">加载中…</p>;
  if (user === null) return <Navigate to="/login" replace state={{ from: location.pathname }} />;
  return children;
}
