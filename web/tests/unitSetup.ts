// Set-up of every web unit suite. DOMPurify does not work on happy-dom's document (after taking out
// `body` it drops the first element and sanitises nothing further), so the unit suites pass HTML
// through unchanged; what the sanitiser removes is tested in a real browser (tests/browser/).
import { vi } from 'vitest';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));
