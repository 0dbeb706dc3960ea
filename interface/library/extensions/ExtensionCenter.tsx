// The extension centre (desktop): the Word add-in installer and the two browser-extension store buttons,
// with a guide page for the Word add-in.
import { useRef, useState } from 'react';
import { buildSettings } from '../../foundation/generated/buildSettings';
import { invokeHost } from '../../foundation/platform';
import { Icon } from '../../foundation/widgets';
import { messageOf, useFeedbackLine } from '../feedback';
import { AppLogo, type ExtensionApp } from './logos';
import { WordGuide } from './WordGuide';
import './extensionCenter.css';

export const addinCurrentMessage = 'Word 插件已是最新版本。';
export const addinInstalledMessage = '安装完成。重新打开 Word 后，选择“Vellumora”标签并点击“引用助手”。';
export const addinFailedMessage = 'Word 插件安装失败，请稍后重试。';

type Browser = 'chrome' | 'edge';

const storeFailedMessages: Record<Browser, string> = {
  chrome: '无法打开 Chrome 扩展商店。',
  edge: '无法打开 Edge 扩展商店。',
};

interface Card {
  app: ExtensionApp;
  kind: string;
  use: string;
  title: string;
  text: string;
  benefits: readonly string[];
}

const cards: readonly Card[] = [
  {
    app: 'word',
    kind: 'WORD 插件',
    use: '写作与引用',
    title: 'Vellumora for Word',
    text: '在 Word 中插入引用、管理参考文献格式并检查漏引，写作过程保持连贯。',
    benefits: ['智能引用', '参考文献格式', '漏引检查'],
  },
  {
    app: 'chrome',
    kind: 'CHROME 插件',
    use: '浏览器采集',
    title: 'Vellumora for Chrome',
    text: '从论文页面采集可访问的 PDF 与题录信息，直接保存到云端文献库。',
    benefits: ['PDF', '题录信息', '云端归档'],
  },
  {
    app: 'edge',
    kind: 'EDGE 插件',
    use: '浏览器采集',
    title: 'Vellumora for Edge',
    text: '在 Microsoft Edge 中使用相同的论文采集流程，并复用现有账号。',
    benefits: ['PDF', '题录信息', '云端归档'],
  },
];

const workflow = ['论文写作', '网页采集', '云端同步'] as const;

export function ExtensionCenter() {
  const [page, setPage] = useState<'center' | 'guide'>('center');
  const [installing, setInstalling] = useState(false);
  const installingRef = useRef(false);
  // One message at a time, kept until the next action starts.
  const notice = useFeedbackLine(null);

  const installWordAddin = async () => {
    if (installingRef.current) return;
    installingRef.current = true;
    setInstalling(true);
    notice.clear();
    try {
      const result = await invokeHost('install_word_addin');
      if (result === 'current') notice.show(addinCurrentMessage, 'success');
      else if (result === 'installed') notice.show(addinInstalledMessage, 'success');
      // Any other answer is not a confirmed installation.
      else notice.show(addinFailedMessage, 'error');
    } catch (error) {
      notice.show(messageOf(error, addinFailedMessage), 'error');
    } finally {
      installingRef.current = false;
      setInstalling(false);
    }
  };

  const openStore = async (browser: Browser) => {
    notice.clear();
    try {
      await invokeHost('open_browser_store', { browser, url: buildSettings.extensionStores[browser] });
    } catch (error) {
      notice.show(messageOf(error, storeFailedMessages[browser]), 'error');
    }
  };

  if (page === 'guide') return <WordGuide onBack={() => setPage('center')} />;

  const actions = (app: ExtensionApp) => {
    if (app === 'word') {
      return (
        <>
          <button
            type="button"
            className="vm-button vm-button-primary ext-action"
            disabled={installing}
            aria-busy={installing || undefined}
            onClick={() => void installWordAddin()}
          >
            {installing ? (
              <>
                <Icon name="refresh" size={16} className="ext-spin" />
                正在安装…
              </>
            ) : (
              <>
                <Icon name="download" size={16} />
                安装 Word 插件
              </>
            )}
          </button>
          <button type="button" className="vm-button ext-action" onClick={() => setPage('guide')}>
            查看使用引导
          </button>
        </>
      );
    }
    return (
      <button type="button" className="vm-button vm-button-primary ext-action" onClick={() => void openStore(app)}>
        <Icon name="browser" size={16} />
        {app === 'chrome' ? '安装 Chrome 插件' : '安装 Edge 插件'}
      </button>
    );
  };

  const line = notice.line;

  return (
    <section className="ext-page" aria-labelledby="ext-title">
      <header className="ext-hero">
        <div className="ext-hero-copy">
          <p className="ext-kicker">扩展生态</p>
          <h1 id="ext-title" className="ext-title">
            扩展中心
          </h1>
          <p className="ext-lead">让文献库自然延伸到论文写作与浏览器采集工作流。</p>
          <ol className="ext-flow">
            {workflow.map((step, index) => (
              <li key={step} className="ext-flow-step">
                {index > 0 && <Icon name="chevronRight" size={14} className="ext-flow-arrow" />}
                <span>{step}</span>
              </li>
            ))}
          </ol>
        </div>
        <div className="ext-hero-logos">
          <AppLogo app="word" size={40} />
          <AppLogo app="chrome" size={40} />
          <AppLogo app="edge" size={40} />
        </div>
      </header>

      <div className="ext-cards">
        {cards.map((card) => (
          <article key={card.app} className={`ext-card ext-card-${card.app}`}>
            <div className="ext-card-head">
              <AppLogo app={card.app} />
              <p className="ext-card-kind">
                <span className="ext-card-kind-name">{card.kind}</span>
                <span className="ext-card-kind-use">{card.use}</span>
              </p>
            </div>
            <h2 className="ext-card-title">{card.title}</h2>
            <p className="ext-card-text">{card.text}</p>
            <ul className="ext-benefits">
              {card.benefits.map((benefit) => (
                <li key={benefit}>
                  <Icon name="check" size={14} />
                  {benefit}
                </li>
              ))}
            </ul>
            <div className="ext-card-actions">{actions(card.app)}</div>
          </article>
        ))}
      </div>

      <p className="ext-note">三款扩展共享同一 Vellumora 账号与云端文献库；浏览器插件按钮将打开对应官方商店。</p>

      <div className="ext-notice-area" role="status" aria-live="polite">
        {line !== null && (
          <p className={`ext-notice ext-notice-${line.tone}`}>
            <Icon name={line.tone === 'success' ? 'check' : 'alert'} size={16} />
            <span>{line.text}</span>
          </p>
        )}
      </div>
    </section>
  );
}
