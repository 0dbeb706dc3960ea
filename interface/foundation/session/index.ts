// The session: tokens, the signed-in user, the route guard and the account screens.
export { AuthLayout } from './AuthLayout';
export { AuthProvider, useAuth, type AuthState } from './AuthProvider';
export { LoginPage } from './LoginPage';
export { RegisterPage } from './RegisterPage';
export { RequireAuth } from './RequireAuth';
export { ResetPasswordPage } from './ResetPasswordPage';
export {
  clearStoredSession,
  currentAccessToken,
  storeAccessToken,
  storedRefreshToken,
  storeRefreshToken,
} from './tokenStore';
export { avatarInitial, displayName } from './user';
