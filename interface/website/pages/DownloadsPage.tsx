import { useCallback, useEffect, useState } from 'react';
import { Link, useSearchParams } from 'react-router';
import { buildSettings } from '../../foundation/generated/buildSettings';
import { isDesktop } from '../../foundation/platform';
import { GridSpinner } from '../../foundation/widgets/GridSpinner';
import { Icon } from '../../foundation/widgets/Icon';
import { fetchDesktopRelease, type ReleaseLookup } from '../desktopRelease';
import { PageHero, SiteLayout } from '../SiteLayout';

const publicIdPattern = /^[A-Za-z0-9_-]{16,64}$/;

/** The share to continue after installing, from "?from=share&share=<public id>"; null otherwise. */
export function shareToResume(params: URLSearchParams): string | null {
  const share = params.get('share');
  return params.get('from') === 'share' && share !== null && publicIdPattern.test(share) ? share : null;
}

function ResumeShareBanner({ publicId }: { publicId: string }) {
  return (
    <div className="notice-banner" role="note">
      <div>
        <h2>安装后继续打开分享文献</h2>
        <p>下载并安装 Vellumora 后回到这里。点击下方按钮会重新申请一次 90 秒启动码，不会复用安装前已经过期的临时代码。</p>
      </div>
      <Link to={`/share/${encodeURIComponent(publicId)}?resume=1`} className="btn btn-primary">
        安装完成，继续打开
      </Link>
    </div>
  );
}

type ReleaseState = { kind: 'loading' } | ReleaseLookup;

function useDesktopRelease(): [ReleaseState, () => void] {
  const [state, setState] = useState<ReleaseState>({ kind: 'loading' });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    const controller = new AbortController();
    setState({ kind: 'loading' });
    fetchDesktopRelease(controller.signal).then(setState, () => undefined);
    return () => controller.abort();
  }, [attempt]);
  const retry = useCallback(() => setAttempt((value) => value + 1), []);
  return [state, retry];
}

function DesktopDownload() {
  const [state, retry] = useDesktopRelease();
  if (isDesktop()) {
    return (
      <p className="product-card-status muted">
        你正在使用桌面版，当前版本 <span data-no-localize="">{buildSettings.version}</span>。新版本会自动检查并提示更新。
      </p>
    );
  }
  switch (state.kind) {
    case 'loading':
      return <GridSpinner label="正在获取最新版本…" showLabel size={20} />;
    case 'ready':
      return (
        <>
          <a className="btn btn-primary" href={state.release.url} rel="noopener" download>
            <Icon name="download" />
            下载 macOS 版
          </a>
          <span className="muted">
            版本 <span data-no-localize="">{state.release.version}</span>
          </span>
        </>
      );
    case 'none':
      return <p className="product-card-status muted">安装包即将发布，敬请期待；现在可以先使用网页版。</p>;
    case 'failed':
      return (
        <>
          <p className="product-card-status error-text" role="alert">
            暂时无法获取安装包信息，请稍后重试。
          </p>
          <button type="button" className="btn" onClick={retry}>
            <Icon name="refresh" />
            重试
          </button>
        </>
      );
  }
}

export function DownloadsPage() {
  const [params] = useSearchParams();
  const resume = shareToResume(params);
  return (
    <SiteLayout
      title="下载 Vellumora - 桌面版、Word 插件与浏览器插件"
      description="下载 Vellumora macOS 桌面版，安装 Word 插件与浏览器插件，或直接使用网页版。"
    >
      <PageHero
        eyebrow="下载"
        title="在你习惯的地方使用 Vellumora"
        lead="桌面版、网页版、Word 插件和浏览器插件共用同一个账号与云端文献库。"
      >
        {resume !== null && <ResumeShareBanner publicId={resume} />}
      </PageHero>

      <section className="site-section card-grid card-grid-wide">
        <article className="site-card product-card" id="desktop">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="package" size={22} />
            </span>
            <div>
              <h2>macOS 桌面版</h2>
              <p className="product-card-meta">macOS 11 或更高版本 · Apple 芯片</p>
            </div>
          </div>
          <p>独立窗口专注阅读，本地 PDF 文件夹、分享链接直接唤起，自动检查并安装签名更新。</p>
          <div className="product-card-actions">
            <DesktopDownload />
          </div>
        </article>

        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="globe" size={22} />
            </span>
            <div>
              <h2>网页版</h2>
              <p className="product-card-meta">Chrome、Edge、Safari 等现代浏览器</p>
            </div>
          </div>
          <p>无需安装，登录后即可使用全部文献管理、阅读与 AI 功能。</p>
          <div className="product-card-actions">
            <Link to="/login" className="btn">
              打开网页版
            </Link>
          </div>
        </article>

        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="fileText" size={22} />
            </span>
            <div>
              <h2>Word 插件</h2>
              <p className="product-card-meta">Microsoft Word（macOS / Windows）</p>
            </div>
          </div>
          <p>在 Word 中搜索文献、插入引用并生成参考文献。</p>
          <div className="product-card-actions">
            <Link to="/word-plugin" className="btn">
              查看安装方法
            </Link>
          </div>
        </article>

        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="browser" size={22} />
            </span>
            <div>
              <h2>浏览器插件</h2>
              <p className="product-card-meta">Google Chrome · Microsoft Edge</p>
            </div>
          </div>
          <p>浏览论文页面时一键采集 PDF 与题录，保存到云端文献库。</p>
          <div className="product-card-actions">
            <Link to="/browser-plugin" className="btn">
              安装浏览器插件
            </Link>
          </div>
        </article>
      </section>
    </SiteLayout>
  );
}
