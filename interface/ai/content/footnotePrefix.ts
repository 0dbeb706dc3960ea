// Footnote anchors of one rendered text. Several texts on one screen (translations side by side) would
// otherwise share "fn-1", "fnref-1" and "footnote-label"; each text gets its own prefix, and its note
// section and label take ids under that prefix too.
import type { Element, Root } from 'hast';
import { visit } from 'unist-util-visit';

let issued = 0;

/** A prefix no other text rendered in this page has: "translation-{n}-". */
export function nextFootnotePrefix(kind = 'translation'): string {
  issued += 1;
  return `${kind}-${issued}-`;
}

/** The rehype plugin: names the footnote section `{prefix}notes` and its label `{prefix}notes-label`. */
export function footnoteSection(prefix: string) {
  const labelId = `${prefix}notes-label`;
  return () => (tree: Root) => {
    visit(tree, 'element', (node: Element) => {
      const props = node.properties;
      if (node.tagName === 'section' && props.dataFootnotes !== undefined) {
        props.id = `${prefix}notes`;
        for (const child of node.children) {
          if (child.type === 'element' && child.properties.id === 'footnote-label') child.properties.id = labelId;
        }
      } else if (node.tagName === 'a' && props.dataFootnoteRef !== undefined) {
        props.ariaDescribedBy = [labelId];
      }
    });
  };
}
