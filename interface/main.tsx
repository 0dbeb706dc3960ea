import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, createHashRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { ThemeProvider } from './foundation/appearance/ThemeProvider';
import { LanguageProvider } from './foundation/language/LanguageProvider';
import { bootShell } from './foundation/shell/boot';
import { createAppRoutes } from './foundation/shell/routes';
import './foundation/shell/shell.css';

const { desktop } = bootShell(document.documentElement);

// The desktop page's own address never changes (it is the host's asset URL), so its location lives in
// the fragment; the website uses ordinary paths.
const router = (desktop ? createHashRouter : createBrowserRouter)(createAppRoutes(desktop));

const container = document.getElementById('root');
if (container === null) throw new Error('index.html has no #root element');
// The session provider and the frame sit inside the router (see AppRoot), as they read the location.
createRoot(container).render(
  <StrictMode>
    <ThemeProvider>
      <LanguageProvider>
        <RouterProvider router={router} />
      </LanguageProvider>
    </ThemeProvider>
  </StrictMode>,
);
