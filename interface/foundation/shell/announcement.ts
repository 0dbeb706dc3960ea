// The service's announcement and the rules that turn it into a banner or the maintenance screen.

import type { User } from '../api/accountTypes';
import type { AnnouncementSetting } from '../api/admin';
import { readNavigationState } from '../session/formParts';
import { isAdminPath, isWithin } from './paths';

/**
 * Body of GET /api/announcement: `enabled` an ordinary notice is to be shown; `text` the notice (also
 * the maintenance text); `maintenance` a warning banner that cannot be closed; `full_maintenance` the
 * whole service is in maintenance and ordinary users see only the maintenance screen.
 */
export type Announcement = AnnouncementSetting;

export const noAnnouncement: Announcement = Object.freeze({
  enabled: false,
  text: '',
  maintenance: false,
  full_maintenance: false,
});

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/**
 * The announcement in a service answer, or null when the answer is not one (not an object, or a member
 * of the wrong type). Missing members read as off and empty.
 */
export function parseAnnouncement(body: unknown): Announcement | null {
  if (!isRecord(body)) return null;
  const { enabled = false, text = '', maintenance = false, full_maintenance: full = false } = body;
  if (typeof enabled !== 'boolean' || typeof maintenance !== 'boolean' || typeof full !== 'boolean') return null;
  if (typeof text !== 'string') return null;
  return { enabled, text, maintenance, full_maintenance: full };
}

export const maintenanceBannerPrefix = '维护通知：';
export const maintenanceBannerFallback = '部分功能正在维护，使用中如遇异常请稍后重试。';
export const fullMaintenanceFallback = '系统正在维护升级，请稍后再试。';

export type Banner =
  | { kind: 'maintenance'; text: string }
  | { kind: 'notice'; text: string }
  | { kind: 'none' };

/** Whether the announcement carries a notice that could be shown (before any dismissal). */
export const hasNotice = (announcement: Announcement): boolean =>
  announcement.enabled && announcement.text.trim() !== '';

/**
 * The banner above the page. Maintenance wins and cannot be closed; otherwise an enabled notice shows
 * unless its exact text is the one this window closed.
 */
export function bannerFor(announcement: Announcement, dismissedText: string | null): Banner {
  if (announcement.maintenance) {
    const text = announcement.text.trim();
    return { kind: 'maintenance', text: maintenanceBannerPrefix + (text === '' ? maintenanceBannerFallback : text) };
  }
  if (hasNotice(announcement) && announcement.text !== dismissedText) {
    return { kind: 'notice', text: announcement.text };
  }
  return { kind: 'none' };
}

/**
 * Who gets past full maintenance: administrators, every page of the console, and the sign-in screen
 * when it was reached from the console (so an administrator can still sign in to it).
 */
export function isExemptFromMaintenance(
  user: Pick<User, 'role'> | null,
  path: string,
  navigationState: unknown,
): boolean {
  if (user?.role === 'admin') return true;
  if (isAdminPath(path)) return true;
  if (path !== '/login') return false;
  const { from } = readNavigationState(navigationState);
  return from !== undefined && isWithin(from.split(/[?#]/)[0] ?? '', '/admin');
}
