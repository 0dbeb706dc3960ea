import { createRoot } from 'react-dom/client';
import { App, RenderGuard } from './App';
import { prefersDark, whenReady } from './office';
import './pane.css';

void whenReady().then((host) => {
  document.documentElement.dataset.theme = prefersDark() ? 'dark' : 'light';
  document.documentElement.dataset.inWord = host.inWord ? 'true' : 'false';
  createRoot(document.getElementById('root')!).render(
    <RenderGuard>
      <App host={host} />
    </RenderGuard>,
  );
});
