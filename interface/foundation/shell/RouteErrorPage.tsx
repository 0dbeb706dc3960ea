import { Link } from 'react-router';
import { PageHead } from '../widgets/PageHead';
import { AppHeader } from './AppHeader';

/**
 * Shown in the frame when a page cannot be shown at all, most often because its code could not be
 * loaded (the connection dropped, or a new version was deployed and the page already reloaded once).
 */
export function RouteErrorPage() {
  return (
    <div className="app-shell" data-testid="route-error">
      <PageHead title="页面加载失败 - Vellumora" noIndex />
      <AppHeader />
      <main className="app-main">
        <section className="home-card" role="alert">
          <h1>页面加载失败</h1>
          <p>网络可能暂时中断，或客户端刚刚更新。请重新加载后再试。</p>
          <p className="card-actions">
            <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
              重新加载
            </button>
            <Link to="/" className="btn">
              返回首页
            </Link>
          </p>
        </section>
      </main>
    </div>
  );
}
