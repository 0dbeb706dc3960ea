// The manifest of the latest finished translation: taken from the status answer when it carries blocks,
// else read from the job. A newer finished job replaces the shown document only once it has loaded, so a
// failed load never takes the earlier document off the screen.
import { useCallback, useEffect, useState } from 'react';
import { isAbortError, translationDocumentApi } from '../../foundation/api';
import { translationTexts } from './progress';
import { failureText, parseJob, type TranslationJob, type TranslationManifest } from './records';

export interface LoadedDocument {
  jobId: string;
  manifest: TranslationManifest;
}

export interface TranslatedDocument {
  shown: LoadedDocument | null;
  loading: boolean;
  error: string;
  reload: () => void;
}

class UnreadableDocument extends Error {}

export function useTranslatedDocument(paperId: number, mode: string, ready: TranslationJob | null): TranslatedDocument {
  const [shown, setShown] = useState<LoadedDocument | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [attempt, setAttempt] = useState(0);
  const readyId = ready?.id ?? null;
  const inline = ready?.manifest !== null && (ready?.manifest?.blocks.length ?? 0) > 0 ? ready?.manifest : null;

  useEffect(() => {
    if (readyId === null) return;
    if (inline) {
      setShown({ jobId: readyId, manifest: inline });
      setError('');
      return;
    }
    const controller = new AbortController();
    setLoading(true);
    setError('');
    translationDocumentApi
      .getJob(paperId, readyId, controller.signal)
      .then((raw) => {
        const job = parseJob(raw);
        if (job === null || job.mode !== mode || job.manifest === null || job.manifest.blocks.length === 0) {
          throw new UnreadableDocument(translationTexts.documentUnreadable);
        }
        if (!controller.signal.aborted) setShown({ jobId: readyId, manifest: job.manifest });
      })
      .catch((failure: unknown) => {
        if (controller.signal.aborted || isAbortError(failure)) return;
        setError(failureText(failure) || translationTexts.documentFailed);
      })
      .finally(() => {
        if (!controller.signal.aborted) setLoading(false);
      });
    return () => controller.abort();
    // The inline manifest belongs to the job id; a new status answer with the same job loads nothing new.
  }, [paperId, mode, readyId, attempt]);

  const reload = useCallback(() => setAttempt((count) => count + 1), []);
  return { shown, loading, error, reload };
}
