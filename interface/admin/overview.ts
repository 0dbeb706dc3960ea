// The answer of GET /api/admin/overview, checked before the console shows it.
//
//   {
//     "users": { "total": 12, "last_7_days": 3 },
//     "page_views": {
//       "today": 4, "last_7_days": 40,
//       "top_paths": [{ "path": "/", "views": 20 }, ...]     (of the last 7 days, most viewed first)
//     },
//     "announcement": { "enabled": false, "text": "", "maintenance": false, "full_maintenance": false }
//   }

import { type Announcement, parseAnnouncement } from '../foundation/shell/announcement';

export interface PathViews {
  path: string;
  /** Views in the last 7 days (today included). */
  views: number;
}

export interface AdminOverview {
  userCount: number;
  registrationsLast7Days: number;
  pageViewsToday: number;
  pageViewsLast7Days: number;
  /** The most viewed pages of the last 7 days, most viewed first. */
  topPaths: PathViews[];
  /** The general announcement (the one every client shows unless it has its own). */
  announcement: Announcement;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function parsePathViews(value: unknown): PathViews | null {
  if (!isRecord(value)) return null;
  const { path, views } = value;
  if (typeof path !== 'string' || !isCount(views)) return null;
  return { path, views };
}

/** The overview, or null when the answer does not have its shape. */
export function parseOverview(body: unknown): AdminOverview | null {
  if (!isRecord(body) || !isRecord(body.users) || !isRecord(body.page_views)) return null;
  const { total, last_7_days: registrations } = body.users;
  const { today, last_7_days: week, top_paths: topPaths } = body.page_views;
  if (!isCount(total) || !isCount(registrations) || !isCount(today) || !isCount(week)) return null;
  if (!Array.isArray(topPaths)) return null;
  const rows = topPaths.map(parsePathViews);
  if (rows.some((row) => row === null)) return null;
  const announcement = parseAnnouncement(body.announcement);
  if (announcement === null) return null;
  return {
    userCount: total,
    registrationsLast7Days: registrations,
    pageViewsToday: today,
    pageViewsLast7Days: week,
    // The service sends them in order; sorting again keeps the table right whatever it sends.
    topPaths: (rows as PathViews[]).sort((a, b) => b.views - a.views),
    announcement,
  };
}
