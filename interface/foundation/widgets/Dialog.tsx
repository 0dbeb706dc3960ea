import { type KeyboardEvent, type ReactNode, useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { focusables, trapTab } from './focus';
import './dialog.css';

export interface DialogProps {
  title: ReactNode;
  /** Line under the title; also the dialog's accessible description. */
  description?: ReactNode;
  /** While busy, Escape and a press on the backdrop do nothing. */
  busy?: boolean;
  /** Escape or a press on the backdrop. */
  onDismiss: () => void;
  /** Selector of the element to focus first; else the first focusable element. */
  initialFocus?: string;
  className?: string;
  children?: ReactNode;
}

/**
 * A modal dialog over a dimmed backdrop, rendered into the document body. Focus moves in when it opens,
 * stays inside while it is open and returns to the opener when it closes.
 */
export function Dialog({ title, description, busy = false, onDismiss, initialFocus, className, children }: DialogProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const dismissRef = useRef({ busy, onDismiss });
  dismissRef.current = { busy, onDismiss };

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    if (dialog !== null) {
      const wanted = initialFocus === undefined ? null : dialog.querySelector<HTMLElement>(initialFocus);
      (wanted ?? focusables(dialog)[0] ?? dialog).focus();
    }
    return () => {
      if (opener?.isConnected) opener.focus();
    };
    // Focus moves once, when the dialog opens.
  }, []);

  const dismiss = () => {
    if (!dismissRef.current.busy) dismissRef.current.onDismiss();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      dismiss();
    } else if (event.key === 'Tab' && dialogRef.current !== null) {
      trapTab(event, dialogRef.current);
    }
  };

  return createPortal(
    <div
      className="vm-dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) dismiss();
      }}
    >
      <div
        ref={dialogRef}
        className={className === undefined ? 'vm-dialog' : `vm-dialog ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description === undefined ? undefined : descriptionId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} className="vm-dialog-title">
          {title}
        </h2>
        {description !== undefined && (
          <p id={descriptionId} className="vm-dialog-description">
            {description}
          </p>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

export interface ConfirmDialogProps {
  title: ReactNode;
  description?: ReactNode;
  /** Explanation under the description; callers put an error text here after a failure. */
  detail?: ReactNode;
  /** Marks the detail as an error (announced to screen readers). */
  detailIsError?: boolean;
  cancelLabel?: string;
  confirmLabel: string;
  /** Shown on the confirm button while busy. */
  busyLabel?: string;
  busy?: boolean;
  danger?: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

/** A yes-or-no question. The confirm button is focused first unless the action is destructive. */
export function ConfirmDialog({
  title,
  description,
  detail,
  detailIsError = false,
  cancelLabel = '取消',
  confirmLabel,
  busyLabel = '处理中…',
  busy = false,
  danger = false,
  onCancel,
  onConfirm,
}: ConfirmDialogProps) {
  return (
    <Dialog
      title={title}
      description={description}
      busy={busy}
      onDismiss={onCancel}
      initialFocus={danger ? '.vm-dialog-cancel' : '.vm-dialog-confirm'}
      className="vm-confirm-dialog"
    >
      {detail !== undefined && (
        <p className={detailIsError ? 'vm-dialog-detail vm-dialog-error' : 'vm-dialog-detail'} role={detailIsError ? 'alert' : undefined}>
          {detail}
        </p>
      )}
      <div className="vm-dialog-actions">
        <button type="button" className="vm-button vm-dialog-cancel" disabled={busy} onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          type="button"
          className={danger ? 'vm-button vm-button-danger vm-dialog-confirm' : 'vm-button vm-button-primary vm-dialog-confirm'}
          disabled={busy}
          onClick={onConfirm}
        >
          {busy ? busyLabel : confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
