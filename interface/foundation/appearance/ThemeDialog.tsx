import { type KeyboardEvent, useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import type { Accent, ModePreference, UiTheme } from '../storage';
import { focusables, trapTab } from '../widgets/focus';
import { Icon } from '../widgets/Icon';
import '../widgets/widgets.css';
import { accentOptions, modeOptions, uiThemeOption, uiThemeOptions } from './themeOptions';
import { useTheme } from './ThemeProvider';
import './themeDialog.css';

export interface ThemeDialogProps {
  open: boolean;
  /** Called after the dialog has kept (完成) or restored (取消, Escape, backdrop) the choices. */
  onClose: () => void;
}

interface Snapshot {
  accent: Accent;
  uiTheme: UiTheme;
  modePreference: ModePreference;
}

/**
 * The appearance dialog with live preview: every choice is applied and stored at once. Cancel, Escape and
 * a click on the backdrop put back the theme, accent and mode preference in force when it opened; Done
 * keeps the new ones. Focus stays inside while it is open and returns to the opener afterwards.
 */
export function ThemeDialog({ open, onClose }: ThemeDialogProps) {
  if (!open) return null;
  return createPortal(<ThemeDialogContent onClose={onClose} />, document.body);
}

function ThemeDialogContent({ onClose }: { onClose: () => void }) {
  const theme = useTheme();
  const { accent, uiTheme, modePreference, setAccent, setUiTheme, setModePreference } = theme;
  const snapshot = useRef<Snapshot>({ accent, uiTheme, modePreference });
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const noteId = useId();

  // Remember the opener, move focus in, and give focus back on the way out.
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    if (dialog !== null) {
      const chosen = dialog.querySelector<HTMLElement>('.theme-card[aria-pressed="true"]');
      (chosen ?? focusables(dialog)[0] ?? dialog).focus();
    }
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const cancel = () => {
    const before = snapshot.current;
    setUiTheme(before.uiTheme);
    setAccent(before.accent);
    setModePreference(before.modePreference);
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    } else if (event.key === 'Tab' && dialogRef.current !== null) {
      trapTab(event, dialogRef.current);
    }
  };

  const current = uiThemeOption(uiTheme);
  const accentNote = current.ownAccentNote;
  const modeFixed = current.alwaysDark === true;
  const shownMode: ModePreference = modeFixed ? 'dark' : modePreference;

  return (
    <div
      className="theme-dialog-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) cancel();
      }}
    >
      <div
        ref={dialogRef}
        className="theme-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <header className="theme-dialog-head">
          <span className="theme-dialog-mark" aria-hidden="true">
            <Icon name="palette" size={20} />
          </span>
          <div>
            <h2 id={titleId}>主题与外观</h2>
            <p id={descriptionId}>选择会立即预览；点击“完成”保留，点击“取消”恢复原样。</p>
          </div>
        </header>

        <section className="theme-dialog-section" aria-label="界面主题">
          <h3>界面主题</h3>
          <div className="theme-cards">
            {uiThemeOptions.map((option) => (
              <button
                key={option.value}
                type="button"
                className="theme-card"
                aria-pressed={uiTheme === option.value}
                data-theme-value={option.value}
                onClick={() => setUiTheme(option.value)}
              >
                <span className="theme-card-preview" aria-hidden="true" style={{ background: option.preview[0] }}>
                  <span style={{ background: option.preview[1] }} />
                  <span style={{ background: option.preview[2] }} />
                </span>
                <span className="theme-card-label">{option.label}</span>
                <span className="theme-card-description">{option.description}</span>
                {uiTheme === option.value && (
                  <span className="theme-card-check" aria-hidden="true">
                    <Icon name="check" size={14} />
                  </span>
                )}
              </button>
            ))}
          </div>
        </section>

        <section className="theme-dialog-section" aria-label="强调色">
          <h3>强调色</h3>
          <div className="accent-swatches" aria-describedby={accentNote === undefined ? undefined : noteId}>
            {accentOptions.map((option) => (
              <button
                key={option.value}
                type="button"
                className="accent-swatch"
                style={{ background: option.colour }}
                title={option.label}
                aria-label={option.label}
                aria-pressed={accentNote === undefined && accent === option.value}
                disabled={accentNote !== undefined}
                onClick={() => setAccent(option.value)}
              >
                {accentNote === undefined && accent === option.value && <Icon name="check" size={14} />}
              </button>
            ))}
          </div>
          {accentNote !== undefined && (
            <p className="theme-dialog-note" id={noteId}>
              {accentNote}
            </p>
          )}
        </section>

        <section className="theme-dialog-section" aria-label="外观模式">
          <h3>外观模式</h3>
          <div className="mode-choices">
            {modeOptions.map((option) => (
              <button
                key={option.value}
                type="button"
                className="mode-choice"
                aria-pressed={shownMode === option.value}
                disabled={modeFixed}
                onClick={() => setModePreference(option.value)}
              >
                <Icon name={option.icon} size={16} />
                <span>{option.label}</span>
              </button>
            ))}
          </div>
        </section>

        <footer className="theme-dialog-actions">
          <button type="button" className="btn" onClick={cancel}>
            取消
          </button>
          <button type="button" className="btn btn-primary" onClick={onClose}>
            完成
          </button>
        </footer>
      </div>
    </div>
  );
}
