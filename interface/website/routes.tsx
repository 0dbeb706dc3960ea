// The public website pages as route objects. Each page is its own chunk, loaded on first visit.
import type { ComponentType } from 'react';
import type { RouteObject } from 'react-router';

/** A page route loaded on demand; "加载中…" stands in while the first page of a visit loads. */
function page(path: string, load: () => Promise<ComponentType>): RouteObject {
  return {
    path,
    lazy: async () => ({ Component: await load() }),
    hydrateFallbackElement: <p className="muted">加载中…</p>,
  };
}

/** The landing page ("/"); on the desktop "/" redirects instead, so it is listed on its own as well. */
export const landingRoute: RouteObject = page('/', async () => (await import('./pages/LandingPage')).LandingPage);

/** Every public page except the landing page; the same on the desktop and the web. */
export const websitePageRoutes: RouteObject[] = [
  page('/features', async () => (await import('./pages/FeaturesPage')).FeaturesPage),
  page('/downloads', async () => (await import('./pages/DownloadsPage')).DownloadsPage),
  page('/browser-plugin', async () => (await import('./pages/BrowserPluginPage')).BrowserPluginPage),
  page('/word-plugin', async () => (await import('./pages/WordPluginPage')).WordPluginPage),
  page('/help', async () => (await import('./pages/HelpPage')).HelpPage),
  page('/contact', async () => (await import('./pages/ContactPage')).ContactPage),
  page('/terms', async () => (await import('./pages/TermsPage')).TermsPage),
  page('/privacy', async () => (await import('./pages/PrivacyPage')).PrivacyPage),
];

/** All nine public pages, the landing page first. */
export const websiteRoutes: RouteObject[] = [landingRoute, ...websitePageRoutes];

/** Paths of the public pages, for the sitemap and the page-view rules. */
export const websitePaths: readonly string[] = Object.freeze(websiteRoutes.map((route) => route.path ?? '/'));
