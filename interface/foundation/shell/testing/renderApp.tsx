// Renders the whole application as main.tsx does (providers, route table, frame) at a path, on an
// in-memory router, for tests.

import { configure, render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { vi } from 'vitest';
import { ThemeProvider } from '../../appearance/ThemeProvider';
import { LanguageProvider } from '../../language/LanguageProvider';
import { isDesktop } from '../../platform';
import { createAppRoutes } from '../routes';

// Pages are separate chunks; under the test runner each is compiled on its first import, which can
// take longer than the default second when the machine is busy.
configure({ asyncUtilTimeout: 5000 });

export type Entry = string | { pathname: string; search?: string; state?: unknown };

export function appTree(router: ReturnType<typeof createMemoryRouter>) {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <RouterProvider router={router} />
      </LanguageProvider>
    </ThemeProvider>
  );
}

/** Renders the application at `entry`; desktop or web as the (fake) host says. Gives the router. */
export function renderApp(entry: Entry, desktop: boolean = isDesktop()) {
  // jsdom lays nothing out and does not implement scrolling, which the website does on navigation.
  vi.spyOn(window, 'scrollTo').mockImplementation(() => undefined);
  const router = createMemoryRouter(createAppRoutes(desktop), { initialEntries: [entry] });
  const view = render(appTree(router));
  return { router, ...view };
}
