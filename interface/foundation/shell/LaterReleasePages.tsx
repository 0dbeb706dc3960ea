// Pages whose screens arrive with a later release of this client: the membership centre. Each says
// what the page is for and offers only links that lead somewhere.

import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { PageHero, SiteLayout } from '../../website/SiteLayout';
import { isDesktop } from '../platform';
import { PageHead } from '../widgets/PageHead';
import { AppHeader } from './AppHeader';

interface LaterReleaseProps {
  testId: string;
  title: string;
  eyebrow: string;
  heading: string;
  lead: string;
  noIndex?: boolean;
  /** Links of the website page. */
  webLinks: ReactNode;
}

function LaterReleasePage({ testId, title, eyebrow, heading, lead, noIndex = false, webLinks }: LaterReleaseProps) {
  if (isDesktop()) {
    return (
      <div className="app-shell" data-testid={testId}>
        <PageHead title={title} noIndex={noIndex} />
        <AppHeader />
        <main className="app-main">
          <section className="home-card">
            <p className="eyebrow">{eyebrow}</p>
            <h1>{heading}</h1>
            <p>{lead}</p>
            <p className="card-actions">
              <Link to="/app" className="btn btn-primary">
                返回文献库
              </Link>
            </p>
          </section>
        </main>
      </div>
    );
  }
  return (
    <div className="later-release" data-testid={testId}>
      <SiteLayout title={title} noIndex={noIndex}>
        <PageHero eyebrow={eyebrow} title={heading} lead={lead}>
          {webLinks}
        </PageHero>
      </SiteLayout>
    </div>
  );
}

/** "/membership": plans, allowance and orders. */
export function MembershipPage() {
  return (
    <LaterReleasePage
      testId="membership"
      title="会员中心 - Vellumora"
      eyebrow="会员中心"
      heading="会员中心将随后续版本开放"
      lead="这里将用来查看会员方案、AI 额度与订单。当前版本的客户端还没有这部分功能，已有的额度与权益不受影响。"
      webLinks={
        <>
          <Link to="/help#usage-limits" className="btn btn-primary btn-lg">
            了解使用额度
          </Link>
          <Link to="/features" className="btn btn-lg">
            查看功能介绍
          </Link>
        </>
      }
    />
  );
}
