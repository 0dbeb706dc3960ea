import { Link, Navigate, NavLink, Outlet } from 'react-router';
import { ThemeSwitcher } from '../foundation/appearance/ThemeSwitcher';
import { buildSettings } from '../foundation/generated/buildSettings';
import { LanguageSwitcher } from '../foundation/language/LanguageSwitcher';
import { useAuth } from '../foundation/session/AuthProvider';
import { displayName } from '../foundation/session/user';
import { Icon } from '../foundation/widgets/Icon';
import { PageHead } from '../foundation/widgets/PageHead';
import '../foundation/widgets/widgets.css';
import { adminSections } from './sections';
import './admin.css';

/**
 * The administration console: header, section navigation and the current section. Only a user whose
 * role is "admin" gets in; anyone else signed in goes to the workspace. (The service checks the role on
 * every console request as well; this only spares others a console that would refuse them.)
 */
export function AdminConsole() {
  const { user } = useAuth();
  if (user?.role !== 'admin') return <Navigate to="/app" replace />;
  return (
    <div className="admin" data-testid="admin-console">
      <PageHead title="管理后台 - Vellumora" noIndex />
      <header className="admin-header">
        <Link to="/admin" className="admin-brand">
          <span className="app-header-mark" aria-hidden="true">
            V
          </span>
          <span>{buildSettings.productName}</span>
          <span className="admin-brand-tag">管理后台</span>
        </Link>
        <div className="admin-header-tools">
          <span className="admin-user">{displayName(user)}</span>
          <LanguageSwitcher variant="icon" />
          <ThemeSwitcher />
          <Link to="/app" className="btn btn-ghost admin-leave">
            <Icon name="chevronLeft" size={16} />
            返回文献库
          </Link>
        </div>
      </header>
      <div className="admin-body">
        <nav className="admin-nav" aria-label="管理后台导航">
          <NavLink to="/admin" end className="admin-nav-link">
            <Icon name="book" size={18} />
            概览
          </NavLink>
          {adminSections.map((section) => (
            <NavLink key={section.path} to={`/admin/${section.path}`} className="admin-nav-link">
              <Icon name={section.icon} size={18} />
              {section.label}
            </NavLink>
          ))}
        </nav>
        <main className="admin-main">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
