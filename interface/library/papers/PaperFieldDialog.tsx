// The one-field form both paper dialogs use: a text input with a hint, an error line and Save/Cancel.
// While saving, a second submit, Escape and a press on the backdrop do nothing.
import { type FormEvent, type ReactNode, useEffect, useId, useRef, useState } from 'react';
import { Dialog } from '../../foundation/widgets';
import type { Paper } from '../records';
import { messageOf } from '../feedback';

/** What a submitted text turns into: the value to save, or the error to show. */
export type FieldCheck = { value: string } | { error: string };

export interface PaperFieldDialogProps {
  title: string;
  description?: ReactNode;
  label: string;
  placeholder: string;
  initialValue: string;
  maxLength: number;
  /** Fixed text shown after the input. */
  suffix?: string;
  hint: string;
  saveLabel: string;
  failureFallback: string;
  check: (text: string) => FieldCheck;
  save: (value: string) => Promise<Paper>;
  onSaved: (paper: Paper) => void;
  onClose: () => void;
}

export function PaperFieldDialog(props: PaperFieldDialogProps) {
  const { title, description, label, placeholder, initialValue, maxLength, suffix, hint, saveLabel } = props;
  const [text, setText] = useState(initialValue);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const mounted = useRef(true);
  const inputId = useId();
  const hintId = useId();

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (savingRef.current) return;
    const checked = props.check(text);
    if ('error' in checked) {
      setError(checked.error);
      return;
    }
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      const paper = await props.save(checked.value);
      if (mounted.current) props.onSaved(paper);
    } catch (failure) {
      if (mounted.current) setError(messageOf(failure, props.failureFallback));
    } finally {
      savingRef.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  return (
    <Dialog
      title={title}
      description={description}
      busy={saving}
      onDismiss={props.onClose}
      initialFocus=".pl-field-input"
      className="pl-field-dialog"
    >
      <form className="pl-field-form" onSubmit={(event) => void submit(event)} noValidate>
        <label className="pl-field-label" htmlFor={inputId}>
          {label}
        </label>
        <div className="pl-field-row">
          <input
            id={inputId}
            className="pl-field-input"
            type="text"
            value={text}
            maxLength={maxLength}
            placeholder={placeholder}
            aria-describedby={hintId}
            aria-invalid={error !== null || undefined}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => {
              setText(event.target.value);
              setError(null);
            }}
          />
          {suffix !== undefined && <span className="pl-field-suffix">{suffix}</span>}
        </div>
        <p id={hintId} className="pl-field-hint">
          {hint}
        </p>
        {error !== null && (
          <p className="pl-field-error" role="alert">
            {error}
          </p>
        )}
        <div className="vm-dialog-actions">
          <button type="button" className="vm-button" disabled={saving} onClick={props.onClose}>
            取消
          </button>
          <button type="submit" className="vm-button vm-button-primary" disabled={saving}>
            {saving ? '保存中…' : saveLabel}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
