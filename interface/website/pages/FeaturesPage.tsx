import { Link } from 'react-router';
import { Icon, type IconName } from '../../foundation/widgets/Icon';
import { PageHero, SiteLayout } from '../SiteLayout';

interface Feature {
  id: string;
  icon: IconName;
  title: string;
  text: string;
  points: readonly string[];
}

const features: readonly Feature[] = [
  {
    id: 'library',
    icon: 'folderOpen',
    title: '云端文献库',
    text: '所有 PDF 保存在云端，按课题、项目或课程建立多级分组，拖动即可整理。',
    points: ['多级分组与拖动排序', '收藏、历史记录与全文检索', '批量上传并按题录自动重命名', '导出 BibTeX、RIS 与 ZIP'],
  },
  {
    id: 'reader',
    icon: 'book',
    title: 'PDF 阅读器',
    text: '为长篇论文设计的阅读器，缩略图、标注栏和学习面板并排显示。',
    points: ['高亮、下划线、删除线与批注', '记住每篇文献的阅读位置', '导出带笔记的 PDF', '离线缓存，打开更快'],
  },
  {
    id: 'summary',
    icon: 'sparkles',
    title: 'AI 总结',
    text: '按需要选择总结模式，从速读要点到批判性精读，结果可复制或导出为 Word。',
    points: ['多种总结模式', '流式生成，随时终止', '总结历史集中查看', '公式与表格保留排版'],
  },
  {
    id: 'translation',
    icon: 'translate',
    title: 'AI 翻译',
    text: '全文翻译在后台进行，切换论文也不中断；选中一段文字即可即时翻译。',
    points: ['保留图表与公式位置', '原文与译文左右或上下对照', '划词即译', '失败后自动复用已完成段落'],
  },
  {
    id: 'chat',
    icon: 'search',
    title: '论文问答',
    text: '围绕一篇论文提问，回答标出原文页码与引文，点击即可在阅读器中定位。',
    points: ['引文定位到页面与原句', '选中原文直接追问', '对话记录按论文保存'],
  },
  {
    id: 'review',
    icon: 'review',
    title: '审校助手',
    text: '上传 .docx 稿件或粘贴文字，获得语法检查与学术润色建议，逐条定位、对比修改。',
    points: ['逐条建议，定位到段落', '修改前后逐词对比', '导出审校结果'],
  },
  {
    id: 'share',
    icon: 'share',
    title: '分享链接',
    text: '把一篇论文分享给同学或导师，对方在 Vellumora 中只读打开，链接可随时撤销。',
    points: ['原文或带笔记两种版本', '适合在微信中发送', '随时撤销已有分享'],
  },
  {
    id: 'word',
    icon: 'fileText',
    title: 'Word 插件',
    text: '在 Word 中搜索自己的文献库，插入正文引用并自动生成参考文献。',
    points: ['常用引用样式，含 GB/T 7714', '合并引用与漏引检查', 'AI 润色与推荐引用'],
  },
  {
    id: 'extension',
    icon: 'browser',
    title: '浏览器插件',
    text: '在 Chrome 与 Edge 中浏览论文时，一键把 PDF 与题录保存到云端文献库。',
    points: ['采集可访问的 PDF 与题录', '直接保存到指定分组', '与桌面版共用同一账号'],
  },
];

export function FeaturesPage() {
  return (
    <SiteLayout
      title="功能介绍 - Vellumora"
      description="了解 Vellumora 的云端文献库、PDF 阅读器、AI 总结、AI 翻译、论文问答、审校助手、分享链接、Word 插件与浏览器插件。"
    >
      <PageHero
        eyebrow="功能"
        title="读文献、想问题、写论文，都在这里"
        lead="Vellumora 覆盖科研阅读的完整路径：收集、整理、精读、提问、翻译，再到引用与写作。"
      >
        <Link to="/register" className="btn btn-primary btn-lg">
          免费开始
        </Link>
        <Link to="/downloads" className="btn btn-lg">
          下载桌面版
        </Link>
      </PageHero>
      <section className="site-section feature-rows">
        {features.map((feature) => (
          <article key={feature.id} id={feature.id} className="site-card feature-row">
            <span className="feature-icon">
              <Icon name={feature.icon} size={22} />
            </span>
            <div>
              <h2>{feature.title}</h2>
              <p>{feature.text}</p>
            </div>
            <ul className="check-list">
              {feature.points.map((point) => (
                <li key={point}>
                  <Icon name="check" size={15} />
                  {point}
                </li>
              ))}
            </ul>
          </article>
        ))}
      </section>
    </SiteLayout>
  );
}
