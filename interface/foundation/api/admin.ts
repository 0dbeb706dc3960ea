// Client object of the administration console. Every call needs an administrator's session; the
// service refuses anyone else (403), whatever the interface shows.

import { apiRequest, jsonBody } from './request';

type Signal = AbortSignal | undefined;

/** The announcement as the console sets it (the same members GET /api/announcement answers with). */
export interface AnnouncementSetting {
  enabled: boolean;
  text: string;
  maintenance: boolean;
  full_maintenance: boolean;
}

export const adminApi = {
  /** Users, registrations, page views and the current announcement. */
  overview: <T = unknown>(signal?: Signal) => apiRequest<T>('/api/admin/overview', { signal }),
  /** Replaces the announcement every client shows. */
  setAnnouncement: <T = unknown>({ enabled, text, maintenance, full_maintenance }: AnnouncementSetting) =>
    apiRequest<T>('/api/admin/announcement', jsonBody('PUT', { enabled, text, maintenance, full_maintenance })),
};
