// Runs before every unit test file.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Testing Library unmounts rendered trees by itself only when the runner exposes global hooks; ours
// does not, so each test starts from an empty document here.
afterEach(() => cleanup());

// Lazily loaded pages are real dynamic imports; on a busy machine they take longer than the library's
// default second to arrive.
configure({ asyncUtilTimeout: 5000 });
