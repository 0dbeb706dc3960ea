import { useState } from 'react';
import { buildSettings } from '../../foundation/generated/buildSettings';
import { invokeHost, isDesktop } from '../../foundation/platform';
import { Icon } from '../../foundation/widgets/Icon';
import { PageHero, SiteLayout } from '../SiteLayout';

type Browser = 'chrome' | 'edge';

const stores: readonly { browser: Browser; name: string; url: string; failure: string; label: string }[] = [
  {
    browser: 'chrome',
    name: 'Google Chrome',
    url: buildSettings.extensionStores.chrome,
    label: '安装 Chrome 插件',
    failure: '无法打开 Chrome 扩展商店。',
  },
  {
    browser: 'edge',
    name: 'Microsoft Edge',
    url: buildSettings.extensionStores.edge,
    label: '安装 Edge 插件',
    failure: '无法打开 Edge 扩展商店。',
  },
];

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message.trim() !== '' ? error.message : fallback;
}

/**
 * The store button of one browser. On the web it is a link to the store page in a new tab; in the
 * desktop client the host opens the store page in that browser.
 */
function StoreButton({ store }: { store: (typeof stores)[number] }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  if (!isDesktop()) {
    return (
      <a className="btn btn-primary" href={store.url} target="_blank" rel="noopener noreferrer">
        <Icon name="externalLink" />
        {store.label}
      </a>
    );
  }
  const open = () => {
    if (busy) return;
    setBusy(true);
    setError('');
    invokeHost('open_browser_store', { browser: store.browser, url: store.url })
      .catch((failure: unknown) => setError(errorText(failure, store.failure)))
      .finally(() => setBusy(false));
  };
  return (
    <>
      <button type="button" className="btn btn-primary" onClick={open} disabled={busy}>
        <Icon name="externalLink" />
        {store.label}
      </button>
      {error !== '' && (
        <p className="product-card-status error-text" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

export function BrowserPluginPage() {
  return (
    <SiteLayout
      title="浏览器插件 - Vellumora"
      description="Vellumora 浏览器插件支持 Chrome 与 Edge：浏览论文页面时一键保存 PDF 与题录到云端文献库。"
    >
      <PageHero
        eyebrow="浏览器插件"
        title="看到好论文，顺手存进文献库"
        lead="在期刊网站、预印本平台和学术搜索结果页，一键采集可访问的 PDF 与题录信息，直接保存到你的云端文献库。"
      />
      <section className="site-section card-grid card-grid-wide">
        {stores.map((store) => (
          <article key={store.browser} className="site-card product-card">
            <div className="product-card-head">
              <span className="feature-icon">
                <Icon name="browser" size={22} />
              </span>
              <div>
                <h2>Vellumora for {store.name.replace(/^(Google|Microsoft) /, '')}</h2>
                <p className="product-card-meta">{store.name}</p>
              </div>
            </div>
            <ul className="check-list">
              <li>
                <Icon name="check" size={15} />
                采集可访问的 PDF 与题录信息
              </li>
              <li>
                <Icon name="check" size={15} />
                保存到指定分组，桌面版与网页版立即可见
              </li>
              <li>
                <Icon name="check" size={15} />
                复用现有账号，无需重复登录
              </li>
            </ul>
            <div className="product-card-actions">
              <StoreButton store={store} />
            </div>
          </article>
        ))}
      </section>
      <section className="site-section">
        <div className="site-section-head">
          <h2>使用方法</h2>
        </div>
        <div className="steps">
          <div className="site-card step">
            <h3>安装插件</h3>
            <p>从官方扩展商店安装，并把 Vellumora 固定到浏览器工具栏。</p>
          </div>
          <div className="site-card step">
            <h3>登录账号</h3>
            <p>点击工具栏图标，用 Vellumora 账号登录一次即可。</p>
          </div>
          <div className="site-card step">
            <h3>一键采集</h3>
            <p>在论文页面点击图标，选择分组后保存，PDF 会出现在你的文献库中。</p>
          </div>
        </div>
      </section>
    </SiteLayout>
  );
}
