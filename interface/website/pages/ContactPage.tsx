import { Link } from 'react-router';
import { Icon } from '../../foundation/widgets/Icon';
import { PageHero, SiteLayout } from '../SiteLayout';

/** The support mailbox named on the contact page. */
export const supportEmail = 'support@vellumora.com';

export function ContactPage() {
  return (
    <SiteLayout title="联系我们 - Vellumora" description="联系 Vellumora：使用问题、会员与订单、AI 内容反馈与合作咨询。">
      <PageHero
        eyebrow="联系我们"
        title="我们会认真读每一条反馈"
        lead="遇到问题或有好的建议，都可以告诉我们。工作日一般在 1 至 2 个工作日内回复。"
      />
      <section className="site-section card-grid card-grid-wide">
        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="book" size={22} />
            </span>
            <h2>使用问题</h2>
          </div>
          <p>大多数操作问题可以在帮助中心找到答案，包括文献导入、阅读标注、AI 功能与插件安装。</p>
          <div className="product-card-actions">
            <Link to="/help" className="btn">
              前往帮助中心
            </Link>
          </div>
        </article>
        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="package" size={22} />
            </span>
            <h2>会员与订单</h2>
          </div>
          <p>登录后可在“会员与账户”中查看方案、额度与订单。付款后未到账时，请附上订单号发邮件给我们。</p>
          <div className="product-card-actions">
            <Link to="/membership" className="btn">
              查看会员方案
            </Link>
          </div>
        </article>
        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="shield" size={22} />
            </span>
            <h2>AI 内容反馈</h2>
          </div>
          <p>如果 AI 生成的内容有误或不当，请在该结果上点击“举报”并选择原因，我们会尽快核查处理。</p>
        </article>
        <article className="site-card product-card">
          <div className="product-card-head">
            <span className="feature-icon">
              <Icon name="users" size={22} />
            </span>
            <h2>邮件联系</h2>
          </div>
          <p>账号、隐私、合作与其他问题，请发送邮件至下方地址，并尽量写明你的注册邮箱与问题经过。</p>
          <div className="product-card-actions">
            <a className="btn btn-primary" href={`mailto:${supportEmail}`}>
              <span data-no-localize="">{supportEmail}</span>
            </a>
          </div>
        </article>
      </section>
    </SiteLayout>
  );
}
