// The buttons of an export, one per file format, and the message of a failed download beside them.
import { useState } from 'react';
import { messageOf, useTimedValue } from './feedback';

export interface ExportFormat {
  /** The format's part of the export address. */
  path: string;
  label: string;
  /** The file name used when the answer names none. */
  name: string;
}

interface ExportFormatButtonsProps<F extends ExportFormat> {
  formats: readonly F[];
  disabled: boolean;
  /** How long a failure stays shown; null keeps it until the next download. */
  errorLifetimeMs?: number | null;
  download: (format: F) => Promise<unknown>;
}

export function ExportFormatButtons<F extends ExportFormat>({
  formats,
  disabled,
  errorLifetimeMs,
  download,
}: ExportFormatButtonsProps<F>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useTimedValue<string>(errorLifetimeMs);
  const run = async (format: F) => {
    setBusy(true);
    setError(null);
    try {
      await download(format);
    } catch (failure) {
      setError(messageOf(failure, '下载失败'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      {formats.map((format) => (
        <button
          key={format.path}
          type="button"
          className="vm-button pl-export-button"
          disabled={disabled || busy}
          onClick={() => void run(format)}
        >
          {format.label}
        </button>
      ))}
      {error !== null && (
        <span className="pl-export-error" role="alert">
          {error}
        </span>
      )}
    </>
  );
}
