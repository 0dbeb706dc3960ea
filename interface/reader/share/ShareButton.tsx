import { lazy, Suspense, useState } from 'react';
import { Icon } from '../../foundation/widgets/Icon';

const ShareDialog = lazy(async () => ({ default: (await import('./ShareDialog')).ShareDialog }));

/** The reader head's "分享" button and the dialog it opens. */
export function ShareButton({ paper, className = 'rd-tool' }: { paper: { id: number; filename: string }; className?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className={className} title="分享" onClick={() => setOpen(true)}>
        <Icon name="share" size={14} />
        <span>分享</span>
      </button>
      {open && (
        <Suspense fallback={null}>
          <ShareDialog paper={paper} onClose={() => setOpen(false)} />
        </Suspense>
      )}
    </>
  );
}
