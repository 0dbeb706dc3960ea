// The Word add-in's quick start: three numbered steps from installation to the first citation.
import type { ReactNode } from 'react';
import { Icon } from '../../foundation/widgets';
import { AppLogo } from './logos';

/** A drawn Word ribbon with the Vellumora tab chosen and the citation assistant button pointed out. */
function RibbonSketch() {
  return (
    <div className="ext-sketch ext-ribbon" aria-hidden="true">
      <div className="ext-ribbon-tabs">
        <span>开始</span>
        <span>插入</span>
        <span className="ext-ribbon-tab-active">Vellumora</span>
      </div>
      <div className="ext-ribbon-body">
        <span className="ext-ribbon-button">
          <AppLogo app="word" size={22} />
          引用助手
        </span>
        <span className="ext-ribbon-callout">点击这里</span>
      </div>
    </div>
  );
}

/** A drawn page with an in-text citation and its reference entry. */
function CitationSketch() {
  return (
    <div className="ext-sketch ext-citation" aria-hidden="true">
      <span className="ext-line" />
      <span className="ext-line ext-line-cited">
        <span className="ext-line-fill" />
        <span className="ext-cite-chip">[1]</span>
      </span>
      <span className="ext-line ext-line-short" />
      <span className="ext-reference">[1] Zhang L, Wang H. Journal of Examples, 2024.</span>
    </div>
  );
}

interface Step {
  title: string;
  text: string;
  sketch?: ReactNode;
}

const steps: readonly Step[] = [
  { title: '重新打开 Word', text: '安装完成后完全退出 Word，再重新打开需要写作的文档。' },
  {
    title: '点击引用助手',
    text: '在 Word 顶部选择“Vellumora”标签，然后点击“引用助手”；窗口较窄时可查看功能区溢出菜单。',
    sketch: <RibbonSketch />,
  },
  {
    title: '登录并插入引用',
    text: '使用同一账号登录，搜索文献，在光标位置插入正文引用。',
    sketch: <CitationSketch />,
  },
];

export function WordGuide({ onBack }: { onBack: () => void }) {
  return (
    <section className="ext-page ext-guide" aria-labelledby="ext-guide-title">
      <header className="ext-guide-head">
        <button type="button" className="vm-button ext-back" onClick={onBack}>
          <Icon name="chevronLeft" size={16} />
          返回扩展中心
        </button>
        <p className="ext-kicker">WORD QUICK START</p>
        <h1 id="ext-guide-title" className="ext-title">
          Word 插件使用引导
        </h1>
        <p className="ext-lead">从安装到插入第一条引用，只需三步。</p>
      </header>
      <ol className="ext-steps">
        {steps.map((step, index) => (
          <li key={step.title} className="ext-step">
            <span className="ext-step-number" aria-hidden="true">
              {index + 1}
            </span>
            <div className="ext-step-body">
              <h2 className="ext-step-title">{step.title}</h2>
              <p className="ext-step-text">{step.text}</p>
              {step.sketch}
            </div>
          </li>
        ))}
      </ol>
      <p className="ext-tip">
        <Icon name="alert" size={16} />
        如果功能区被收起，请展开后选择“Vellumora”标签。
      </p>
    </section>
  );
}
