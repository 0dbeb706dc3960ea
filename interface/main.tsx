import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, createHashRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { apiBase } from './foundation/api';
import { AuthProvider } from './foundation/session';
import { bootShell } from './foundation/shell/boot';
import { appRoutes } from './foundation/shell/routes';
import './foundation/shell/shell.css';

// Computing the service base once repairs a stale desktop setting before anything is requested.
apiBase();
const { desktop } = bootShell(document.documentElement);

// The desktop page's own address never changes (it is the host's asset URL), so its location lives in
// the fragment; the website uses ordinary paths.
const router = (desktop ? createHashRouter : createBrowserRouter)(appRoutes);

const container = document.getElementById('root');
if (container === null) throw new Error('index.html has no #root element');
createRoot(container).render(
  <StrictMode>
    <AuthProvider>
      <RouterProvider router={router} />
    </AuthProvider>
  </StrictMode>,
);
