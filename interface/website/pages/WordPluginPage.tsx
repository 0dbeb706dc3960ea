import { Link } from 'react-router';
import { isDesktop } from '../../foundation/platform';
import { Icon, type IconName } from '../../foundation/widgets/Icon';
import { AnchorLink, PageHero, SiteLayout } from '../SiteLayout';

/** Where the service publishes the add-in manifest for Word's "upload my add-in". */
export const wordAddinManifestPath = '/vellumora-word-addin.xml';

const abilities: readonly { icon: IconName; title: string; text: string }[] = [
  { icon: 'search', title: '搜索文献库', text: '按标题、作者或分组查找自己的文献，不用离开 Word。' },
  { icon: 'plus', title: '插入引用', text: '单篇或合并引用，样式随时切换，正文编号自动更新。' },
  { icon: 'fileText', title: '生成参考文献', text: '按所选样式生成文末参考文献，标题与段落格式可自定义。' },
  { icon: 'sparkles', title: 'AI 写作助手', text: '润色、语法检查、中英互译，并为段落推荐可引用的文献。' },
];

export function WordPluginPage() {
  const desktop = isDesktop();
  return (
    <SiteLayout
      title="Word 插件 - Vellumora"
      description="Vellumora Word 插件：在 Word 中搜索文献库、插入引用、生成参考文献，并使用 AI 写作助手。"
    >
      <PageHero
        eyebrow="Word 插件"
        title="在 Word 里完成引用"
        lead="连接 Vellumora 文献库，搜索文献、插入正文引用并自动生成参考文献。引用数据保存在文档中，发给合作者也不会丢失。"
      >
        <AnchorLink target="install" className="btn btn-primary btn-lg">
          安装方法
        </AnchorLink>
      </PageHero>

      <section className="site-section card-grid">
        {abilities.map((ability) => (
          <article key={ability.title} className="site-card feature-card">
            <span className="feature-icon">
              <Icon name={ability.icon} size={20} />
            </span>
            <h3>{ability.title}</h3>
            <p>{ability.text}</p>
          </article>
        ))}
      </section>

      <section className="site-section" id="install">
        <div className="site-section-head">
          <h2>安装方法</h2>
          <p>插件支持 macOS 与 Windows 上的 Microsoft Word。</p>
        </div>
        <div className="steps">
          <div className="site-card step">
            <h3>安装插件</h3>
            <p>
              Mac 用户在桌面版侧边栏打开“扩展中心”，点击“安装 Word 插件”。Windows 用户在 Word 中选择“插入 → 获取加载项 →
              我的加载项 → 上传我的加载项”，选择下方的插件清单文件。
            </p>
          </div>
          <div className="site-card step">
            <h3>重新打开 Word</h3>
            <p>安装完成后完全退出 Word，再重新打开，在功能区找到“Vellumora”标签。</p>
          </div>
          <div className="site-card step">
            <h3>登录并插入引用</h3>
            <p>点击「引用助手」打开侧边栏，登录后即可搜索文献并插入引用。</p>
          </div>
        </div>
        <div className="notice-banner">
          <div>
            <h2>插件清单文件</h2>
            <p>手动安装时使用。文件只包含插件的名称、图标与地址，不含任何账号信息。</p>
          </div>
          {desktop ? (
            <Link to="/app" className="btn">
              前往工作台
            </Link>
          ) : (
            <a className="btn" href={wordAddinManifestPath} download>
              <Icon name="download" />
              下载插件清单
            </a>
          )}
        </div>
      </section>
    </SiteLayout>
  );
}
