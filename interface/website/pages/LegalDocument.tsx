import type { ReactNode } from 'react';
import { PageHero, SiteLayout } from '../SiteLayout';

export interface LegalSection {
  title: string;
  paragraphs: readonly string[];
}

/** A legal text: heading, the date it took effect, and numbered sections of short paragraphs. */
export function LegalDocument({
  title,
  pageTitle,
  description,
  lead,
  updated,
  sections,
  footer,
}: {
  title: string;
  pageTitle: string;
  description: string;
  lead: string;
  updated: string;
  sections: readonly LegalSection[];
  footer?: ReactNode;
}) {
  return (
    <SiteLayout title={pageTitle} description={description}>
      <PageHero eyebrow="Vellumora" title={title} lead={lead} />
      <p className="legal-updated">{updated}</p>
      <div className="site-section legal doc-body">
        {sections.map((section, index) => (
          <section key={section.title} className="site-card doc-section">
            <h2>
              {index + 1}. {section.title}
            </h2>
            {section.paragraphs.map((paragraph) => (
              <p key={paragraph}>{paragraph}</p>
            ))}
          </section>
        ))}
        {footer}
      </div>
    </SiteLayout>
  );
}
