import type { RouteObject } from 'react-router';
import {
  AuthLayout,
  LoginPage,
  RegisterPage,
  RequireAuth,
  ResetPasswordPage,
  SignedInHome,
} from '../session';
import { NotFoundPage } from './NotFoundPage';
import { PlaceholderHome } from './PlaceholderHome';

/** The route table; the same for both routers (fragment routing on the desktop, paths on the web). */
export const appRoutes: RouteObject[] = [
  { path: '/', element: <PlaceholderHome /> },
  {
    element: <AuthLayout />,
    children: [
      { path: '/login', element: <LoginPage /> },
      { path: '/register', element: <RegisterPage /> },
      { path: '/reset-password', element: <ResetPasswordPage /> },
    ],
  },
  {
    path: '/app/*',
    element: (
      <RequireAuth>
        <SignedInHome />
      </RequireAuth>
    ),
  },
  { path: '*', element: <NotFoundPage /> },
];
