import { isDesktop } from '../platform';
import { AppHeader } from './AppHeader';

/** The start page until the workspace and the public pages take over their routes. */
export function PlaceholderHome() {
  const platform = isDesktop() ? '桌面客户端' : '网页版';
  return (
    <div className="app-shell" data-testid="home">
      <AppHeader />
      <main className="app-main">
        <section className="home-card">
          <h1>Vellumora 文献助手</h1>
          <p className="home-lead">AI 文献管理与科研阅读平台</p>
          <p className="home-platform" data-platform={isDesktop() ? 'desktop' : 'web'}>
            当前运行平台：{platform}
          </p>
        </section>
      </main>
    </div>
  );
}
