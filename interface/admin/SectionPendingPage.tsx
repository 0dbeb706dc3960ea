import { Link } from 'react-router';
import { Icon } from '../foundation/widgets/Icon';
import type { AdminSection } from './sections';

/** A console section that is not part of this release: what it is for, and where to go instead. */
export function SectionPendingPage({ section }: { section: AdminSection }) {
  return (
    <section className="admin-page" data-testid="admin-section">
      <h1>{section.label}</h1>
      <p className="admin-lead">{section.summary}</p>
      <div className="admin-card admin-pending">
        <Icon name={section.icon} size={28} />
        <div>
          <h2>此功能不在当前版本中</h2>
          <p>当前版本的管理后台提供概览与公告设置，其余管理功能将在后续版本中提供。</p>
          <Link to="/admin" className="btn">
            返回概览
          </Link>
        </div>
      </div>
    </section>
  );
}
