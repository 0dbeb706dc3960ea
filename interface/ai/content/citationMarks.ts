// Citation markers of a chat answer: in text outside links, every "[n]" whose n names one of the
// answer's citations becomes a button element carrying `data-citation`; other markers stay text.
import type { Emphasis, Parent, PhrasingContent, Root, Text } from 'mdast';
import { SKIP, visit } from 'unist-util-visit';
import { citationPieces } from '../chat/chatRules';

export const citationLabel = (id: string) => `查看原文依据 ${id} / Source ${id}`;

function markNode(id: string): Emphasis {
  return {
    type: 'emphasis',
    children: [{ type: 'text', value: `[${id}]` }],
    data: {
      hName: 'button',
      hProperties: { type: 'button', className: ['chat-cite'], dataCitation: id, ariaLabel: citationLabel(id), title: citationLabel(id) },
    },
  };
}

/** The remark plugin, for the citation ids of one answer. */
export function citationMarks(ids: ReadonlySet<string>) {
  return () => (tree: Root) => {
    if (ids.size === 0) return;
    visit(tree, (node, index, parent: Parent | undefined) => {
      if (node.type === 'link' || node.type === 'linkReference' || node.type === 'code' || node.type === 'inlineCode') return SKIP;
      if (node.type !== 'text' || parent === undefined || index === undefined) return undefined;
      const pieces = citationPieces((node as Text).value, ids);
      if (pieces.length === 1 && typeof pieces[0] === 'string') return undefined;
      const replaced: PhrasingContent[] = pieces.map((piece) =>
        typeof piece === 'string' ? { type: 'text', value: piece } : markNode(piece.citation),
      );
      parent.children.splice(index, 1, ...(replaced as Parent['children']));
      return [SKIP, index + replaced.length];
    });
  };
}
