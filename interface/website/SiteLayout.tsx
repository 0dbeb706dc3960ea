import { type MouseEvent, type ReactNode, useEffect, useState } from 'react';
import { Link, NavLink, useLocation } from 'react-router';
import { isDesktop } from '../foundation/platform';
import { ThemeSwitcher } from '../foundation/appearance/ThemeSwitcher';
import { LanguageSwitcher } from '../foundation/language/LanguageSwitcher';
import { Icon } from '../foundation/widgets/Icon';
import { PageHead, type PageHeadProps } from '../foundation/widgets/PageHead';
import '../foundation/widgets/widgets.css';
import './site.css';

export const siteNavigation: readonly { to: string; label: string }[] = Object.freeze([
  { to: '/features', label: '功能' },
  { to: '/downloads', label: '下载' },
  { to: '/browser-plugin', label: '浏览器插件' },
  { to: '/word-plugin', label: 'Word 插件' },
  { to: '/membership', label: '会员方案' },
  { to: '/help', label: '帮助' },
]);

const footerColumns: readonly { heading: string; links: readonly { to: string; label: string }[] }[] = [
  {
    heading: '产品',
    links: [
      { to: '/features', label: '功能介绍' },
      { to: '/downloads', label: '下载客户端' },
      { to: '/browser-plugin', label: '浏览器插件' },
      { to: '/word-plugin', label: 'Word 插件' },
    ],
  },
  {
    heading: '支持',
    links: [
      { to: '/help', label: '帮助中心' },
      { to: '/help#usage-limits', label: '使用额度说明' },
      { to: '/contact', label: '联系我们' },
    ],
  },
  {
    heading: '条款',
    links: [
      { to: '/terms', label: '用户协议' },
      { to: '/privacy', label: '隐私政策' },
    ],
  },
];

export function SiteLogo() {
  return (
    <Link to="/" className="site-logo" aria-label="Vellumora 首页">
      <span className="site-logo-mark" aria-hidden="true">
        V
      </span>
      <span className="site-logo-name">Vellumora</span>
    </Link>
  );
}

function SiteHeader() {
  const [menuOpen, setMenuOpen] = useState(false);
  const { pathname } = useLocation();
  useEffect(() => setMenuOpen(false), [pathname]);
  return (
    <header className="site-header">
      <div className="site-header-inner">
        <SiteLogo />
        <nav className={menuOpen ? 'site-nav site-nav-open' : 'site-nav'} aria-label="网站导航" id="site-nav">
          {siteNavigation.map((item) => (
            <NavLink key={item.to} to={item.to} className="site-nav-link">
              {item.label}
            </NavLink>
          ))}
        </nav>
        <div className="site-header-tools">
          <LanguageSwitcher variant="segmented" className="site-language-wide" />
          <LanguageSwitcher variant="icon" className="site-language-narrow" />
          <ThemeSwitcher />
          <Link to="/login" className="btn btn-primary site-login">
            登录
          </Link>
          <button
            type="button"
            className="btn btn-icon site-menu-button"
            aria-label={menuOpen ? '收起导航' : '展开导航'}
            aria-expanded={menuOpen}
            aria-controls="site-nav"
            onClick={() => setMenuOpen((open) => !open)}
          >
            <Icon name={menuOpen ? 'x' : 'menu'} />
          </button>
        </div>
      </div>
    </header>
  );
}

function SiteFooter() {
  return (
    <footer className="site-footer">
      <div className="site-footer-inner">
        <div className="site-footer-brand">
          <SiteLogo />
          <p>为科研阅读与写作而生的 AI 文献工作台。</p>
        </div>
        {footerColumns.map((column) => (
          <nav key={column.heading} className="site-footer-column" aria-label={column.heading}>
            <h2>{column.heading}</h2>
            {column.links.map((link) => (
              <Link key={link.to} to={link.to}>
                {link.label}
              </Link>
            ))}
          </nav>
        ))}
      </div>
      <p className="site-footer-legal">
        © {new Date().getFullYear()} Vellumora
      </p>
    </footer>
  );
}

export interface SiteLayoutProps extends PageHeadProps {
  children: ReactNode;
  /** Extra class of the page's main element. */
  className?: string;
}

/** Header, page and footer of every public website page, with the page's head tags. */
export function SiteLayout({ children, className, ...head }: SiteLayoutProps) {
  return (
    <div className="site">
      <PageHead {...head} />
      <SiteHeader />
      <main className={className === undefined ? 'site-main' : `site-main ${className}`}>{children}</main>
      <SiteFooter />
    </div>
  );
}

/** A page's opening band: eyebrow, heading, lead text and optional actions. */
export function PageHero({
  eyebrow,
  title,
  lead,
  children,
}: {
  eyebrow: string;
  title: string;
  lead: string;
  children?: ReactNode;
}) {
  return (
    <section className="page-hero">
      <p className="site-eyebrow">{eyebrow}</p>
      <h1>{title}</h1>
      <p className="page-hero-lead">{lead}</p>
      {children !== undefined && <div className="page-hero-actions">{children}</div>}
    </section>
  );
}

/**
 * A link to a section of the current page. On the desktop the router keeps its location in the URL
 * fragment, so a plain "#id" would be taken for a route: there the link scrolls to the section itself.
 */
export function AnchorLink({ target, className, children }: { target: string; className?: string; children: ReactNode }) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!isDesktop()) return;
    event.preventDefault();
    document.getElementById(target)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  };
  return (
    <a href={`#${target}`} className={className} onClick={onClick}>
      {children}
    </a>
  );
}
