// Which translator a short passage goes to: short plain phrases to machine translation, sentences,
// longer passages and formulas to the AI translator.
export type SnippetMode = 'machine' | 'ai';

const mathContent = /[=≤≥∑∫∂√±×÷→∈∀∃$\\^_\u0391-\u03A9\u03B1-\u03C9]/u;

export function chooseSnippetMode(raw: string): SnippetMode {
  const text = raw.trim();
  const latinWords = text.match(/[A-Za-z][A-Za-z'’-]*/g)?.length ?? 0;
  const cjk = text.match(/[\u3400-\u9FFF]/g)?.length ?? 0;
  const body = text.replace(/[.!?。！？;；:：][.!?。！？;；:：\s]*$/u, '');
  const sentenceBreak = /[.!?。！？;；:：](?:\s|$)|[;；]/u.test(body);
  const machine = latinWords <= 10 && cjk <= 24 && !sentenceBreak && !mathContent.test(text);
  return machine ? 'machine' : 'ai';
}
