// Files dragged over an area: whether they hover it (for the overlay) and the handlers that take the
// drop. Drags that carry no files (groups, paper rows) pass through untouched. An area that `claims` the
// drag stops it there, so that an enclosing area (the workspace's own drop import) does not see it.
import { type DragEvent, useEffect, useRef, useState } from 'react';

export const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

export function useFileDrop(enabled: boolean, onFiles: (files: File[]) => void, { claim = false } = {}) {
  const [hovering, setHovering] = useState(false);
  const depth = useRef(0);
  const accepts = (event: DragEvent) => {
    if (!enabled || !carriesFiles(event)) return false;
    if (claim) event.stopPropagation();
    return true;
  };

  const handlers = {
    onDragEnter: (event: DragEvent) => {
      if (!accepts(event)) return;
      event.preventDefault();
      depth.current += 1;
      setHovering(true);
    },
    onDragOver: (event: DragEvent) => {
      if (!accepts(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    },
    onDragLeave: (event: DragEvent) => {
      if (!accepts(event)) return;
      event.preventDefault();
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setHovering(false);
    },
    onDrop: (event: DragEvent) => {
      if (!accepts(event)) return;
      event.preventDefault();
      depth.current = 0;
      setHovering(false);
      onFiles(Array.from(event.dataTransfer.files ?? []));
    },
  };

  // A drag that ends elsewhere (or is cancelled) must not leave the overlay up.
  useEffect(() => {
    if (!hovering) return undefined;
    const reset = () => {
      depth.current = 0;
      setHovering(false);
    };
    window.addEventListener('dragend', reset);
    window.addEventListener('drop', reset);
    return () => {
      window.removeEventListener('dragend', reset);
      window.removeEventListener('drop', reset);
    };
  }, [hovering]);

  return { hovering, handlers };
}
