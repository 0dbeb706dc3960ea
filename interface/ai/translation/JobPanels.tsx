// The progress of a running job, and the notes about an unfinished job and about how the saved
// translation was made.
import { GridSpinner } from '../../foundation/widgets';
import { activeJobLabel, manifestNotes, progressPercent, reusedText, translationTexts, unfinishedNotes, warningsTitle } from './progress';
import type { TranslationDocumentState, TranslationJob, TranslationManifest } from './records';

export function JobProgress({ job, hasFinished }: { job: TranslationJob; hasFinished: boolean }) {
  const percent = progressPercent(job);
  return (
    <div className="tr-progress" role="status">
      <p className="tr-progress-line">
        <GridSpinner size={14} />
        <span>{activeJobLabel(job)}</span>
        {percent !== null && <span className="tr-progress-percent">{`${percent}%`}</span>}
      </p>
      {job.reused_blocks > 0 && <p className="tr-muted">{reusedText(job.reused_blocks)}</p>}
      <div
        className={`tr-progress-bar${percent === null ? ' is-indeterminate' : ''}`}
        role="progressbar"
        aria-label={translationTexts.progressLabel}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
      >
        <span style={percent === null ? undefined : { width: `${percent}%` }} />
      </div>
      <p className="tr-muted">{hasFinished ? translationTexts.continuesWithEarlier : translationTexts.continuesFirst}</p>
    </div>
  );
}

export interface TranslationNotesProps {
  state: TranslationDocumentState;
  manifest: TranslationManifest | null;
  translate: (text: string) => string;
}

export function TranslationNotes({ state, manifest, translate }: TranslationNotesProps) {
  const unfinished = unfinishedNotes(state, translate);
  const notes = manifest === null ? [] : manifestNotes(manifest);
  const warnings = manifest?.warnings ?? [];
  return (
    <>
      {unfinished.length > 0 && (
        <div className="ai-note tr-unfinished" role="status">
          {unfinished.map((note) => (
            <p key={note}>{note}</p>
          ))}
        </div>
      )}
      {notes.map((note) => (
        <p key={note} className="ai-note">
          {note}
        </p>
      ))}
      {warnings.length > 0 && (
        <details className="tr-warnings">
          <summary>{warningsTitle(warnings.length)}</summary>
          <ul>
            {warnings.map((warning, index) => (
              <li key={index}>{translate(warning)}</li>
            ))}
          </ul>
        </details>
      )}
    </>
  );
}
