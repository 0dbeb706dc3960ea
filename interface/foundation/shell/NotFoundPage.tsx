import { Link } from 'react-router';
import { PageHead } from '../widgets/PageHead';
import { AppHeader } from './AppHeader';

export function NotFoundPage() {
  return (
    <div className="app-shell" data-testid="not-found">
      <PageHead title="页面未找到 - Vellumora" noIndex />
      <AppHeader />
      <main className="app-main">
        <section className="home-card">
          <p className="eyebrow">404 · Page not found</p>
          <h1>没有找到这个页面</h1>
          <p>地址可能已变更或输入有误。你可以返回首页，或前往帮助文档查找需要的内容。</p>
          <p className="card-links">
            <Link to="/">返回首页</Link>
            <Link to="/help">查看帮助文档</Link>
          </p>
        </section>
      </main>
    </div>
  );
}
