import { Link } from 'react-router';
import { type LegalSection, LegalDocument } from './LegalDocument';

const sections: readonly LegalSection[] = [
  {
    title: '我们收集的信息',
    paragraphs: [
      '账号信息：注册邮箱、用户名、头像以及经过加密处理的密码。',
      '你的资料：你上传的 PDF 文件与题录、分组、批注、笔记，以及 AI 为你生成的总结、译文、问答与审校结果。',
      '使用与设备信息：登录时间、访问的页面、客户端版本与错误信息，用于保障服务安全与改进体验。',
      '订单信息：购买的方案、金额与支付状态。支付由支付机构完成，我们不保存你的银行卡或支付账户密码。',
    ],
  },
  {
    title: '我们如何使用信息',
    paragraphs: [
      '用于提供和同步你的文献库、运行你发起的 AI 任务、结算额度与订单、发送验证码与服务通知，以及排查故障和防范滥用。',
      '我们不会出售你的个人信息，也不会把你的文献内容用于广告。',
    ],
  },
  {
    title: 'AI 处理',
    paragraphs: [
      '当你发起总结、翻译、问答或审校时，相关文献或文字会发送给处理该任务的模型服务，仅用于完成这次任务。',
    ],
  },
  {
    title: '存储与安全',
    paragraphs: [
      '资料保存在加密传输的云端服务中，密码与分享密钥只保存其不可逆的摘要。分享链接可随时撤销。',
      '桌面版会在本机缓存打开过的 PDF 以加快加载，你可以随时清除。',
    ],
  },
  {
    title: '本地存储',
    paragraphs: [
      '网页版与桌面版使用浏览器的本地存储保存登录状态与界面偏好，例如语言、主题和面板宽度，不用于跨网站追踪。',
    ],
  },
  {
    title: '信息共享',
    paragraphs: [
      '除完成支付、发送邮件、运行 AI 任务等必要的服务商外，我们不会向第三方提供你的个人信息；法律法规另有要求的除外。',
    ],
  },
  {
    title: '你的权利',
    paragraphs: [
      '你可以随时查看、修改或导出自己的资料，也可以申请注销账号。注销后，我们会在合理期限内删除或匿名化你的个人信息。',
    ],
  },
  {
    title: '未成年人',
    paragraphs: ['本服务面向科研人员、学生与学术写作者。未满 14 周岁的用户请在监护人同意和指导下使用。'],
  },
  {
    title: '政策更新',
    paragraphs: ['本政策更新时，我们会在网站公布新版本并注明生效日期；重大变更会另行通知。'],
  },
];

export function PrivacyPage() {
  return (
    <LegalDocument
      title="隐私政策"
      pageTitle="隐私政策 - Vellumora"
      description="Vellumora 隐私政策：我们收集哪些信息、如何使用与保护，以及你享有的权利。"
      lead="我们只收集提供服务所需的信息，并尽力保护它们的安全。本政策说明了具体做法。"
      updated="生效日期：2026年1月1日"
      sections={sections}
      footer={
        <p className="muted">
          对本政策有疑问，请 <Link to="/contact">联系我们</Link>。
        </p>
      }
    />
  );
}
