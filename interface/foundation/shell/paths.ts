// Rules that depend only on the current path: which area a path belongs to, the key a page view is
// counted under, and where the shell scrolls on navigation.

/**
 * Whether `path` is `area` or lies below it. Whole segments only: "/administrator" is not below
 * "/admin", so a look-alike path gains none of an area's exemptions.
 */
export function isWithin(path: string, area: string): boolean {
  return path === area || path.startsWith(`${area}/`);
}

/** The administration console, under its own name and under the old misspelt one. */
export const isAdminPath = (path: string): boolean => isWithin(path, '/admin') || isWithin(path, '/addmin');

export const isWorkspacePath = (path: string): boolean => isWithin(path, '/app');

/** The key a page view is counted under: the path, except that the whole workspace counts as "/app". */
export function pageViewKey(path: string): string {
  return isWorkspacePath(path) ? '/app' : path;
}

/** Whether a page with this key is counted at all: operators' pages are not. */
export const countsPageView = (key: string): boolean => !isAdminPath(key);

/**
 * Whether the shell manages scrolling for this path. The workspace and the console scroll inside their
 * own panes and keep their positions across their sub-paths.
 */
export const scrollsOnNavigation = (path: string): boolean => !isWorkspacePath(path) && !isAdminPath(path);
