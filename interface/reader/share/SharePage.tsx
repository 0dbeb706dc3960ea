import { useSearchParams } from 'react-router';
import { isDesktop } from '../../foundation/platform';
import { ShareLandingPage } from './ShareLandingPage';
import { SharedPaperViewer } from './SharedPaperViewer';

/** "/share/:publicId": the read-only viewer on the desktop (reached with a launch code), else the landing page. */
export function SharePage() {
  const [search] = useSearchParams();
  return isDesktop() && search.get('launch_code') !== null ? <SharedPaperViewer /> : <ShareLandingPage />;
}
