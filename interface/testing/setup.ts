// Runs before every unit test file.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Testing Library unmounts rendered trees by itself only when the runner exposes global hooks; ours
// does not, so each test starts from an empty document here.
afterEach(() => cleanup());
