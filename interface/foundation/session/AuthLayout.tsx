import { Link, Navigate, Outlet, useLocation } from 'react-router';
import { ThemeSwitcher } from '../appearance/ThemeSwitcher';
import { buildSettings } from '../generated/buildSettings';
import { LanguageSwitcher } from '../language/LanguageSwitcher';
import { isDesktop } from '../platform';
import { useAuth } from './AuthProvider';
import { readNavigationState } from './formParts';
import './session.css';

function ProductLogo() {
  return (
    <svg className="auth-logo" width="60" height="60" viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <rect width="64" height="64" rx="14" />
      <path d="M16 16h9l7 22 7-22h9L37 48h-10z" />
    </svg>
  );
}

/**
 * The frame of the account screens: the product's mark above the screen's form on a decorative
 * background. On the web the mark and a back link lead to the home page; the desktop has no home page
 * to go back to.
 *
 * A signed-in user has nothing to do here: the frame sends them on to the page that asked for sign-in
 * (the `from` of the navigation state), else the workspace. This is also how a successful sign-in or
 * registration leaves its screen, so there is exactly one navigation and no race between two.
 */
export function AuthLayout() {
  const { user } = useAuth();
  const location = useLocation();
  if (user !== null) return <Navigate to={readNavigationState(location.state).from ?? '/app'} replace />;
  const desktop = isDesktop();
  const brand = (
    <>
      <ProductLogo />
      <h1 className="auth-title">{buildSettings.productName}</h1>
      <p className="auth-subtitle">Vellumora · Research Assistant</p>
    </>
  );
  return (
    <div className="auth-page">
      <div className="auth-backdrop" aria-hidden="true" />
      <div className="auth-topbar">
        {!desktop && (
          <Link className="auth-back" to="/">
            <span aria-hidden="true">←</span> 返回首页
          </Link>
        )}
        <div className="auth-topbar-tools">
          <LanguageSwitcher />
          <ThemeSwitcher />
        </div>
      </div>
      <main className="auth-main">
        <section className="auth-panel">
          {desktop ? (
            <div className="auth-brand">{brand}</div>
          ) : (
            <Link className="auth-brand" to="/" aria-label="返回首页">
              {brand}
            </Link>
          )}
          <Outlet />
        </section>
      </main>
    </div>
  );
}
