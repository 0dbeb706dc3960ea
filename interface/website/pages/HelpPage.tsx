import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { Icon, type IconName } from '../../foundation/widgets/Icon';
import { AnchorLink, PageHero, SiteLayout } from '../SiteLayout';

interface HelpSection {
  id: string;
  icon: IconName;
  title: string;
  body: ReactNode;
}

const sections: readonly HelpSection[] = [
  {
    id: 'getting-started',
    icon: 'sparkles',
    title: '快速开始',
    body: (
      <ol>
        <li>注册账号并登录网页版，或下载 macOS 桌面版。</li>
        <li>在侧边栏新建分组，把 PDF 拖进文献列表即可上传。</li>
        <li>点击一篇文献打开阅读器，在右侧学习面板中生成总结、翻译全文或提问。</li>
      </ol>
    ),
  },
  {
    id: 'library',
    icon: 'folderOpen',
    title: '文献库与分组',
    body: (
      <>
        <p>分组可以多级嵌套，拖动分组即可调整顺序或移入其他分组。删除分组会同时删除其中的子分组与文献，请谨慎操作。</p>
        <p>批量上传时可以按作者、年份、标题等字段组合命名规则，上传后服务会识别题录并自动重命名。</p>
      </>
    ),
  },
  {
    id: 'reading',
    icon: 'highlighter',
    title: '阅读与标注',
    body: (
      <p>
        选中文字后可添加高亮、下划线、删除线或注释，标注栏会集中列出本文的全部标注。阅读位置会自动记住，下次打开时回到上次读到的地方。
      </p>
    ),
  },
  {
    id: 'ai',
    icon: 'sparkles',
    title: 'AI 总结、翻译与问答',
    body: (
      <>
        <p>总结以流式方式生成，可随时终止；离开正在生成的文献前会先提示确认。</p>
        <p>全文翻译在后台进行，可以切换到其他论文继续阅读。问答的每个回答都列出原文依据，点击即可在阅读器中定位到对应页面与原句。</p>
        <p>AI 生成的内容可能有误，重要结论请以原文为准；发现不当内容时，可以在结果上点击“举报”。</p>
      </>
    ),
  },
  {
    id: 'share',
    icon: 'share',
    title: '分享文献',
    body: (
      <p>
        在文献预览中点击“分享”，选择原文或带笔记的 PDF 版本并生成链接。对方通过链接在 Vellumora
        中只读打开；你可以随时撤销已有分享，撤销后链接立即失效。
      </p>
    ),
  },
  {
    id: 'plugins',
    icon: 'plug',
    title: 'Word 插件与浏览器插件',
    body: (
      <p>
        Word 插件的安装方法见 <Link to="/word-plugin#install">Word 插件</Link> 页面；浏览器插件可以在{' '}
        <Link to="/browser-plugin">浏览器插件</Link> 页面前往官方商店安装。所有插件共用同一个账号。
      </p>
    ),
  },
  {
    id: 'usage-limits',
    icon: 'clock',
    title: '使用额度说明',
    body: (
      <>
        <p>
          <strong>每周 AI 额度：</strong>总结、翻译、问答、语法审校与润色共用会员的每周 token 额度，每周自动刷新；年付会员同样按周恢复。
        </p>
        <p>
          <strong>单独购买的 AI 点数：</strong>永久保存在账户中，不随周额度刷新、续费或会员到期清零；周额度用完后，新任务会自动使用购买的点数。
        </p>
        <p>
          <strong>任务失败：</strong>解析失败、超时或服务异常时，会退回该任务冻结的额度；已开始的任务会正常完成并结算。
        </p>
        <p>
          <strong>云空间：</strong>超出方案上限时只限制新增上传，已有文献、批注、笔记与 AI 结果仍可访问和导出。
        </p>
        <p>
          登录后可以在侧边栏查看剩余额度；各方案的具体额度见 <Link to="/membership">会员方案</Link>。
        </p>
      </>
    ),
  },
  {
    id: 'account',
    icon: 'shield',
    title: '账号与安全',
    body: (
      <p>
        在“设置”中可以修改用户名、头像与密码。修改密码后，所有设备都需要重新登录。忘记密码时，可在登录页通过邮箱验证码重置。
      </p>
    ),
  },
];

const questions: readonly { question: string; answer: string }[] = [
  {
    question: '桌面版和网页版的数据是同步的吗？',
    answer: '是的。文献、分组、标注与 AI 结果都保存在云端，两边登录同一个账号即可看到相同的内容。',
  },
  {
    question: '会自动续费吗？',
    answer: '不会。每次购买一个月或一年，到期前可以手动续费；提前续费不会重置本周额度。',
  },
  {
    question: '会员到期后，我的文献和笔记怎么办？',
    answer: '到期后仍可访问和导出已有文献、批注、笔记与 AI 结果。云空间超出方案上限时只限制新增上传，本期不会自动清理附件。',
  },
  {
    question: '界面可以切换为英文吗？',
    answer: '可以。点击页面顶部的语言切换即可在中文与英文之间切换，文献标题与内容保持原样。',
  },
];

export function HelpPage() {
  return (
    <SiteLayout title="帮助中心 - Vellumora" description="Vellumora 使用帮助：文献库、阅读与标注、AI 功能、分享、插件、使用额度与账号安全。">
      <PageHero eyebrow="帮助中心" title="有什么可以帮你？" lead="从导入第一篇 PDF 到在 Word 中插入引用，这里汇总了常用操作与规则。" />
      <div className="site-section doc-layout">
        <nav className="site-card doc-toc" aria-label="帮助目录">
          {sections.map((section) => (
            <AnchorLink key={section.id} target={section.id}>
              {section.title}
            </AnchorLink>
          ))}
          <AnchorLink target="faq">常见问题</AnchorLink>
        </nav>
        <div className="doc-body">
          {sections.map((section) => (
            <section key={section.id} id={section.id} className="site-card doc-section">
              <h2>
                <Icon name={section.icon} size={20} />
                {section.title}
              </h2>
              {section.body}
            </section>
          ))}
          <section id="faq" className="doc-section site-card">
            <h2>
              <Icon name="inbox" size={20} />
              常见问题
            </h2>
            <div className="faq">
              {questions.map((item) => (
                <details key={item.question}>
                  <summary>{item.question}</summary>
                  <p>{item.answer}</p>
                </details>
              ))}
            </div>
            <p>
              没有找到答案？请 <Link to="/contact">联系我们</Link>。
            </p>
          </section>
        </div>
      </div>
    </SiteLayout>
  );
}
