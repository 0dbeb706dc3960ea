// The desktop client's latest release, as the downloads page offers it. The service publishes the same
// signed release manifest that the client's updater reads; the page only needs the version and the
// address of the macOS build.

import { buildSettings } from '../foundation/generated/buildSettings';
import { isDesktop, serviceFetch } from '../foundation/platform';

export const releaseManifestPath = '/releases/macos/latest.json';

/** Build keys of the macOS client, most specific first. */
const macBuildKeys = ['darwin-aarch64-app', 'darwin-aarch64'] as const;

export interface DesktopRelease {
  version: string;
  /** Absolute http(s) address of the macOS build. */
  url: string;
  /** Publication time as published (RFC 3339), when given. */
  date: string | null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** `raw` as an absolute http(s) address, or null; relative paths count from the service origin. */
function downloadAddress(raw: unknown, origin: string): string | null {
  if (typeof raw !== 'string' || raw.trim() === '') return null;
  try {
    const url = new URL(raw.trim(), `${origin}/`);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * The release a manifest describes, or null when it names no version or no usable macOS address. The
 * macOS build is looked up under its build keys, else at the top level.
 */
export function parseReleaseManifest(raw: unknown, origin: string = buildSettings.serviceOrigin): DesktopRelease | null {
  if (!isRecord(raw)) return null;
  const version = typeof raw.version === 'string' ? raw.version.trim() : '';
  if (!/^v?\d+\.\d+\.\d+(?:[-+][0-9A-Za-z.-]+)?$/.test(version)) return null;
  const platforms = isRecord(raw.platforms) ? raw.platforms : {};
  const build = macBuildKeys.map((key) => platforms[key]).find(isRecord);
  const url = downloadAddress(build?.url ?? raw.url, origin);
  if (url === null) return null;
  return { version: version.replace(/^v/, ''), url, date: typeof raw.pub_date === 'string' ? raw.pub_date : null };
}

export type ReleaseLookup = { kind: 'ready'; release: DesktopRelease } | { kind: 'none' } | { kind: 'failed' };

/**
 * Reads the manifest from the service. "none" when nothing is published (204 or 404), "failed" for any
 * other failure, an unreadable manifest included. A cancellation through `signal` rejects.
 */
export async function fetchDesktopRelease(signal?: AbortSignal): Promise<ReleaseLookup> {
  // The website is served from the service origin itself; the desktop client reaches it through the host.
  const address = isDesktop() ? `${buildSettings.serviceOrigin}${releaseManifestPath}` : releaseManifestPath;
  let response: Response;
  try {
    response = await serviceFetch(address, { signal, cache: 'no-store', headers: { Accept: 'application/json' } });
  } catch (error) {
    if (signal?.aborted) throw error;
    return { kind: 'failed' };
  }
  if (response.status === 204 || response.status === 404) return { kind: 'none' };
  if (!response.ok) return { kind: 'failed' };
  try {
    const release = parseReleaseManifest(await response.json());
    return release === null ? { kind: 'failed' } : { kind: 'ready', release };
  } catch (error) {
    if (signal?.aborted) throw error;
    return { kind: 'failed' };
  }
}
