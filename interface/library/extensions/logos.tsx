// Small drawn marks for the three host applications of the extensions. Decoration only: the cards name
// each application in text.

export type ExtensionApp = 'word' | 'chrome' | 'edge';

export function AppLogo({ app, size = 28 }: { app: ExtensionApp; size?: number }) {
  return (
    <svg
      className={`ext-logo ext-logo-${app}`}
      width={size}
      height={size}
      viewBox="0 0 32 32"
      aria-hidden="true"
      focusable="false"
    >
      {app === 'word' && (
        <>
          <rect x="2" y="2" width="28" height="28" rx="7" fill="#2b5fb4" />
          <text
            x="16"
            y="21.5"
            textAnchor="middle"
            fontSize="15"
            fontWeight="700"
            fill="#fff"
            fontFamily="Arial, sans-serif"
          >
            W
          </text>
        </>
      )}
      {app === 'chrome' && (
        <>
          <circle cx="16" cy="16" r="14" fill="#db4437" />
          <path d="M16 16 4.1 23.4A14 14 0 0 0 16.9 30z" fill="#0f9d58" />
          <path d="M16 16h13.3a14 14 0 0 1-12.4 14z" fill="#f4b400" />
          <circle cx="16" cy="16" r="6.2" fill="#fff" />
          <circle cx="16" cy="16" r="4.6" fill="#4285f4" />
        </>
      )}
      {app === 'edge' && (
        <>
          <circle cx="16" cy="16" r="14" fill="#0c7bd6" />
          <path
            d="M5 17.5C6 10 11 6 17 6c6.3 0 10 4.2 10 9.2 0 3.2-2.5 5.3-6 5.3H11.5c.4 3.3 3.3 5.6 7.3 5.6
               2.4 0 4.6-.7 6.3-1.8-2 3.2-5.6 5.2-9.4 5.2C9.3 29.5 4.3 24.5 5 17.5z"
            fill="#34c38f"
          />
          <path d="M11.4 16.4c.5-3 2.8-5 5.6-5s4.9 2 5 5z" fill="#fff" />
        </>
      )}
    </svg>
  );
}
