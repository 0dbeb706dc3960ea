// The visible paper columns, read once from the stored setting and written back on every change.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadVisibleColumns, type PaperColumnKey, saveVisibleColumns, toggleColumn } from './columns';

export function usePaperColumns(): [readonly PaperColumnKey[], (key: PaperColumnKey) => void] {
  const [visible, setVisible] = useState<readonly PaperColumnKey[]>(loadVisibleColumns);
  const initial = useRef(visible);
  const toggle = useCallback((key: PaperColumnKey) => setVisible((current) => toggleColumn(current, key)), []);
  useEffect(() => {
    // The stored value is left as it is until the user changes the columns.
    if (visible !== initial.current) saveVisibleColumns(visible);
  }, [visible]);
  return [visible, toggle];
}
