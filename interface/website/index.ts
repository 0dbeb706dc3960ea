// The public website: its pages as lazily loaded routes, and the layout they share.
export { landingRoute, websitePageRoutes, websitePaths, websiteRoutes } from './routes';
