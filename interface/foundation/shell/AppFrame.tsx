import type { ReactNode } from 'react';
import { useLocation } from 'react-router';
import { useAuth } from '../session/AuthProvider';
import { Icon } from '../widgets/Icon';
import { DownloadNotice } from './DownloadNotice';
import { type Banner, bannerFor, fullMaintenanceFallback, isExemptFromMaintenance } from './announcement';
import { isWorkspacePath } from './paths';
import { useAnnouncement } from './useAnnouncement';

function AnnouncementBanner({ banner, onClose }: { banner: Banner; onClose: (text: string) => void }) {
  if (banner.kind === 'none') return null;
  if (banner.kind === 'maintenance') {
    return (
      <div className="app-banner app-banner-warning" role="status" data-testid="announcement">
        <p className="app-banner-text">{banner.text}</p>
      </div>
    );
  }
  return (
    <div className="app-banner app-banner-info" role="status" data-testid="announcement">
      <p className="app-banner-text">{banner.text}</p>
      <button type="button" className="app-banner-close" aria-label="关闭公告" onClick={() => onClose(banner.text)}>
        <Icon name="x" size={16} />
      </button>
    </div>
  );
}

function MaintenanceScreen({ text }: { text: string }) {
  return (
    <main className="maintenance-screen" data-testid="app-frame">
      <div className="maintenance-card">
        <p className="maintenance-emoji" aria-hidden="true">
          🛠️
        </p>
        <h1>全网维护中</h1>
        <p>{text.trim() === '' ? fullMaintenanceFallback : text}</p>
      </div>
    </main>
  );
}

/**
 * What every page sits in: the service's announcement banner above the page, or, while the whole
 * service is in maintenance, the maintenance screen in place of everything (administrators and the
 * console excepted, so that they can end the maintenance).
 */
export function AppFrame({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  const { pathname, state } = useLocation();
  const { announcement, dismissed, dismiss } = useAnnouncement();

  if (announcement?.full_maintenance === true) {
    // Until the session is known it is not known whether an administrator is looking.
    if (loading) return <div className="app-frame-busy" aria-busy="true" data-testid="app-frame" />;
    if (!isExemptFromMaintenance(user, pathname, state)) return <MaintenanceScreen text={announcement.text} />;
  }

  const banner = announcement === null ? ({ kind: 'none' } as const) : bannerFor(announcement, dismissed);
  const className = isWorkspacePath(pathname) ? 'app-frame workspace-frame' : 'app-frame';
  return (
    <div className={className} data-testid="app-frame">
      <AnnouncementBanner banner={banner} onClose={dismiss} />
      <div className="app-frame-content">{children}</div>
      <DownloadNotice />
    </div>
  );
}
