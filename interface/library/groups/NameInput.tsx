import { type KeyboardEvent, useEffect, useRef, useState } from 'react';

export interface NameInputProps {
  initial?: string;
  placeholder?: string;
  label: string;
  /** Called with the typed text when the input loses focus (Enter blurs it). */
  onCommit: (value: string) => Promise<void>;
  /** Escape. */
  onCancel: () => void;
}

/**
 * The inline input for a group name. Enter commits by blurring, and blurring commits; Escape cancels,
 * and the blur that follows a cancel is swallowed. A commit that is still running ignores further ones.
 */
export function NameInput({ initial = '', placeholder, label, onCommit, onCancel }: NameInputProps) {
  const [value, setValue] = useState(initial);
  const inputRef = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);
  const busy = useRef(false);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  const commit = async () => {
    if (cancelled.current || busy.current) return;
    busy.current = true;
    try {
      await onCommit(value);
    } finally {
      busy.current = false;
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Enter that confirms an input-method composition belongs to the composition.
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancelled.current = true;
      onCancel();
    }
  };

  return (
    <input
      ref={inputRef}
      className="gt-input"
      value={value}
      placeholder={placeholder}
      aria-label={label}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => void commit()}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    />
  );
}
