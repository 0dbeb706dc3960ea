import { Link } from 'react-router';
import { Icon, type IconName } from '../../foundation/widgets/Icon';
import { SiteLayout } from '../SiteLayout';

const pillars: readonly { icon: IconName; title: string; text: string }[] = [
  {
    icon: 'folderOpen',
    title: '整理',
    text: '云端文献库按多级分组归档，桌面版与网页版实时同步，换一台电脑也能接着读。',
  },
  {
    icon: 'highlighter',
    title: '阅读',
    text: '内置 PDF 阅读器支持高亮、下划线、删除线与批注，笔记随文献一起保存。',
  },
  {
    icon: 'sparkles',
    title: '理解',
    text: 'AI 总结、全文翻译与论文问答，每个回答都标出原文页码与引文，随时回到出处核对。',
  },
  {
    icon: 'fileText',
    title: '写作',
    text: 'Word 插件插入引用并生成参考文献；审校助手检查稿件的语法与表达。',
  },
];

const reasons: readonly { icon: IconName; title: string; text: string }[] = [
  { icon: 'check', title: '答案有出处', text: 'AI 回答附带原文页码与引文，一键定位到 PDF 中的对应段落。' },
  { icon: 'cloud', title: '资料在云端', text: '文献、批注与 AI 结果保存在你的账号中，到期后仍可访问与导出。' },
  { icon: 'translate', title: '中英双语界面', text: '界面随时在中文与英文之间切换，适合国际合作与双语写作。' },
  { icon: 'lock', title: '分享可控', text: '分享链接可随时撤销，对方只能只读打开，不会看到你的其他文献。' },
];

/** A miniature of the workspace: groups, a paper list and the study panel with an evidenced answer. */
function ProductSketch() {
  return (
    <div className="mock-window" aria-hidden="true">
      <div className="mock-titlebar">
        <span />
        <span />
        <span />
      </div>
      <div className="mock-body">
        <div className="mock-sidebar">
          <div>
            <Icon name="star" size={13} />
            我的收藏
          </div>
          <div className="mock-active">
            <Icon name="folderOpen" size={13} />
            博士课题
          </div>
          <div className="mock-nested">
            <Icon name="folder" size={13} />
            文献综述
          </div>
          <div className="mock-nested">
            <Icon name="folder" size={13} />
            实验方法
          </div>
          <div>
            <Icon name="folder" size={13} />
            组会报告
          </div>
        </div>
        <div className="mock-list">
          <div className="mock-paper mock-active">
            <strong className="paper-name">Attention Is All You Need</strong>
            <small>Vaswani et al. · 2017</small>
            <span className="mock-tag">已总结</span>
          </div>
          <div className="mock-paper">
            <strong className="paper-name">Deep Residual Learning for Image Recognition</strong>
            <small>He et al. · 2016</small>
            <span className="mock-tag">已翻译</span>
          </div>
          <div className="mock-paper">
            <strong className="paper-name">Highly accurate protein structure prediction</strong>
            <small>Jumper et al. · 2021</small>
          </div>
        </div>
        <div className="mock-study">
          <div className="mock-tabs">
            <span className="mock-active">总结</span>
            <span>翻译</span>
            <span>问答</span>
          </div>
          <h4>核心发现</h4>
          <p>模型完全基于注意力机制，去掉了循环与卷积结构，训练更易并行。</p>
          <div className="mock-evidence">
            <b>PDF 第 2 页</b> “relying entirely on an attention mechanism”
          </div>
        </div>
      </div>
    </div>
  );
}

export function LandingPage() {
  return (
    <SiteLayout>
      <section className="site-section landing-hero">
        <div>
          <p className="site-eyebrow">AI 文献管理与科研阅读平台</p>
          <h1>让每一篇文献，读得更透、引得更准</h1>
          <p className="page-hero-lead">
            Vellumora 把云端文献库、PDF 阅读、AI 总结、全文翻译和论文问答放进同一个工作台；写作时，用 Word
            插件插入引用与参考文献。
          </p>
          <div className="page-hero-actions">
            <Link to="/register" className="btn btn-primary btn-lg">
              免费开始
            </Link>
            <Link to="/downloads" className="btn btn-lg">
              <Icon name="download" />
              下载桌面版
            </Link>
          </div>
          <ul className="landing-hero-points">
            <li>
              <Icon name="check" size={14} />
              免费版即可使用
            </li>
            <li>
              <Icon name="check" size={14} />
              macOS 桌面版与网页版
            </li>
            <li>
              <Icon name="check" size={14} />
              回答附原文依据
            </li>
          </ul>
        </div>
        <ProductSketch />
      </section>

      <section className="site-section">
        <div className="site-section-head centered">
          <h2>从收集到写作，一个工作台</h2>
          <p>不再在文件夹、阅读器、翻译网页和文字处理软件之间来回切换。</p>
        </div>
        <div className="card-grid">
          {pillars.map((pillar) => (
            <article key={pillar.title} className="site-card feature-card">
              <span className="feature-icon">
                <Icon name={pillar.icon} size={20} />
              </span>
              <h3>{pillar.title}</h3>
              <p>{pillar.text}</p>
            </article>
          ))}
        </div>
      </section>

      <section className="site-section">
        <div className="site-section-head centered">
          <h2>三步开始</h2>
        </div>
        <div className="steps">
          <div className="site-card step">
            <h3>导入 PDF</h3>
            <p>拖入文件或用浏览器插件采集，自动识别题录并按规则重命名。</p>
          </div>
          <div className="site-card step">
            <h3>阅读与提问</h3>
            <p>边读边标注，让 AI 总结要点、翻译全文、回答你关于论文的问题。</p>
          </div>
          <div className="site-card step">
            <h3>引用与写作</h3>
            <p>在 Word 中搜索自己的文献库，插入引用，一键生成参考文献。</p>
          </div>
        </div>
      </section>

      <section className="site-section">
        <div className="site-section-head centered">
          <h2>为研究者设计</h2>
        </div>
        <div className="card-grid">
          {reasons.map((reason) => (
            <article key={reason.title} className="site-card feature-card">
              <span className="feature-icon">
                <Icon name={reason.icon} size={20} />
              </span>
              <h3>{reason.title}</h3>
              <p>{reason.text}</p>
            </article>
          ))}
        </div>
      </section>

      <section className="site-section">
        <div className="cta-band">
          <div>
            <h2>从今天要读的那篇文献开始</h2>
            <p>注册即可免费使用文献库、阅读器与每周 AI 额度。</p>
          </div>
          <div className="cta-band-actions">
            <Link to="/register" className="btn btn-lg">
              免费注册
            </Link>
            <Link to="/features" className="btn btn-lg">
              了解全部功能
            </Link>
          </div>
        </div>
      </section>
    </SiteLayout>
  );
}
