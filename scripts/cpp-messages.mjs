// Reads the Chinese messages out of the local service's C++ sources, for the translation check.
//
// The service builds most of its `detail` texts by concatenation, such as
//   "分组名称不能超过 " + limit_text(kMaxGroupNameCharacters) + " 个字符"
// so a message is rebuilt from its pieces: the sources are split into tokens (comments, preprocessor
// lines, character and number literals are skipped; string literals, raw strings included, are
// decoded), and around every string literal that holds Chinese the whole `+` chain it belongs to is
// taken, up to the first `,` `;` `=` `?` `:` `return` or bracket that encloses it. Each operand of the
// chain that is made of string literals only (possibly wrapped in std::string(…)) gives its text; any
// other operand is a hole, filled with a sample: "1", or for the helpers in `holeSamples` what that
// helper gives around its argument ("「1」" for in_quotes). The result is one text with its holes
// marked, to be checked against the zh→en table as a whole.

const chinese = /[\u3400-\u9fff]/;

/** Sample texts for holes made by helpers that wrap their argument. */
export const holeSamples = { in_quotes: '「1」' };
const defaultHole = '1';

const simpleEscapes = { n: '\n', t: '\t', r: '\r', '\\': '\\', '"': '"', "'": "'", '?': '?', a: '', b: '', f: '', v: '', 0: '' };
const punctuators = ['::', '<<', '>>', '->', '==', '!=', '<=', '>=', '&&', '||', '+=', '-=', '++', '--'];
const stringPrefix = /^(?:u8|u|U|L)?R?$/;

function decodeEscapes(body) {
  return body.replace(/\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)/g, (_whole, escape) => {
    if (escape[0] === 'u' || escape[0] === 'U') return String.fromCodePoint(parseInt(escape.slice(1), 16));
    if (escape[0] === 'x' || /^[0-7]/.test(escape)) return '';
    return simpleEscapes[escape] ?? escape;
  });
}

/** The tokens of C++ source text: {kind: 'string'|'word'|'punct', text, line}. */
export function cppTokens(source) {
  const tokens = [];
  let i = 0;
  let line = 1;
  const advance = (to) => {
    for (let k = i; k < to; k += 1) if (source[k] === '\n') line += 1;
    i = to;
  };
  // Reads a quoted literal starting at the quote `at`; gives its decoded body and moves past it.
  const quoted = (at, quote) => {
    let end = at + 1;
    while (end < source.length && source[end] !== quote && source[end] !== '\n') end += source[end] === '\\' ? 2 : 1;
    const body = source.slice(at + 1, end);
    advance(end + 1);
    return decodeEscapes(body);
  };
  let lineStart = true;
  while (i < source.length) {
    const c = source[i];
    if (c === '\n') {
      advance(i + 1);
      lineStart = true;
      continue;
    }
    if (/\s/.test(c)) {
      advance(i + 1);
      continue;
    }
    if (lineStart && c === '#') {
      // A preprocessor line, with its continuations.
      let end = i;
      while (end < source.length && !(source[end] === '\n' && source[end - 1] !== '\\')) end += 1;
      advance(end);
      continue;
    }
    lineStart = false;
    if (source.startsWith('//', i)) {
      const end = source.indexOf('\n', i);
      advance(end === -1 ? source.length : end);
      continue;
    }
    if (source.startsWith('/*', i)) {
      const end = source.indexOf('*/', i + 2);
      advance(end === -1 ? source.length : end + 2);
      continue;
    }
    const startLine = line;
    const word = /^[A-Za-z_]\w*/.exec(source.slice(i, i + 256));
    if (word !== null) {
      const after = i + word[0].length;
      if (source[after] === '"' && stringPrefix.test(word[0])) {
        if (word[0].endsWith('R')) {
          const open = source.indexOf('(', after);
          const delimiter = source.slice(after + 1, open);
          const close = source.indexOf(`)${delimiter}"`, open);
          const text = source.slice(open + 1, close);
          advance(close + delimiter.length + 2);
          tokens.push({ kind: 'string', text, line: startLine });
        } else {
          advance(after);
          tokens.push({ kind: 'string', text: quoted(after, '"'), line: startLine });
        }
        continue;
      }
      if (source[after] === "'" && stringPrefix.test(word[0])) {
        advance(after);
        quoted(after, "'");
        tokens.push({ kind: 'word', text: 'char', line: startLine });
        continue;
      }
      advance(after);
      tokens.push({ kind: 'word', text: word[0], line: startLine });
      continue;
    }
    if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(source[i + 1] ?? ''))) {
      // Digit separators (1'000) and exponents belong to the number.
      const number = /^[0-9.]([0-9A-Za-z_.']|[eEpP][+-])*/.exec(source.slice(i, i + 128));
      advance(i + number[0].length);
      tokens.push({ kind: 'word', text: number[0], line: startLine });
      continue;
    }
    if (c === '"') {
      tokens.push({ kind: 'string', text: quoted(i, '"'), line: startLine });
      continue;
    }
    if (c === "'") {
      quoted(i, "'");
      tokens.push({ kind: 'word', text: 'char', line: startLine });
      continue;
    }
    const punct = punctuators.find((p) => source.startsWith(p, i)) ?? c;
    advance(i + punct.length);
    tokens.push({ kind: 'punct', text: punct, line: startLine });
  }
  return tokens;
}

const opening = new Set(['(', '[', '{']);
const closing = new Set([')', ']', '}']);
const stops = new Set([',', ';', '=', '?', ':', '<<', '>>', '==', '!=', '&&', '||', '+=', 'return', 'case', 'throw', 'co_return']);
const wrappers = new Set(['std', '::', 'string', 'string_view', '(', ')']);

const isStop = (token) => stops.has(token.text) && (token.kind === 'punct' || token.kind === 'word');

// The index range [from, to) of the expression around tokens[at] that `+` chains reach.
function chainAround(tokens, at) {
  let from = at;
  for (let depth = 0; from > 0; from -= 1) {
    const previous = tokens[from - 1];
    if (previous.kind === 'punct' && closing.has(previous.text)) depth += 1;
    else if (previous.kind === 'punct' && opening.has(previous.text)) {
      if (depth === 0) break;
      depth -= 1;
    } else if (depth === 0 && isStop(previous)) break;
  }
  let to = at + 1;
  for (let depth = 0; to < tokens.length; to += 1) {
    const next = tokens[to];
    if (next.kind === 'punct' && opening.has(next.text)) depth += 1;
    else if (next.kind === 'punct' && closing.has(next.text)) {
      if (depth === 0) break;
      depth -= 1;
    } else if (depth === 0 && isStop(next)) break;
  }
  return [from, to];
}

// Splits tokens[from, to) at the `+` signs outside brackets.
function operands(tokens, from, to) {
  const parts = [[]];
  let depth = 0;
  for (let k = from; k < to; k += 1) {
    const token = tokens[k];
    if (token.kind === 'punct' && opening.has(token.text)) depth += 1;
    if (token.kind === 'punct' && closing.has(token.text)) depth -= 1;
    if (depth === 0 && token.kind === 'punct' && token.text === '+') parts.push([]);
    else parts.at(-1).push(token);
  }
  return parts.filter((part) => part.length > 0);
}

// The text of an operand made of string literals only (std::string(…) around them allowed), else null.
function literalText(part) {
  const rest = part.filter((token) => !(token.kind !== 'string' && wrappers.has(token.text)));
  if (rest.length === 0 || rest.some((token) => token.kind !== 'string')) return null;
  return rest.map((token) => token.text).join('');
}

/**
 * The Chinese messages of one C++ source: [{line, pieces}] in source order, where `pieces` alternates
 * literal text and holes: {text} for a literal piece, {hole: sample} for a computed one.
 */
export function extractCppMessages(source) {
  const tokens = cppTokens(source);
  const taken = new Set();
  const messages = [];
  tokens.forEach((token, index) => {
    if (token.kind !== 'string' || taken.has(index) || !chinese.test(token.text)) return;
    const [from, to] = chainAround(tokens, index);
    for (let k = from; k < to; k += 1) taken.add(k);
    const pieces = operands(tokens, from, to).map((part) => {
      const text = literalText(part);
      if (text !== null) return { text };
      const head = part.find((t) => t.kind === 'word' && t.text !== 'std' && t.text !== 'string');
      return { hole: holeSamples[head?.text] ?? defaultHole };
    });
    if (!pieces.some((piece) => piece.text !== undefined && chinese.test(piece.text))) return;
    messages.push({ line: tokens[from].line, pieces: withPlaceholders(pieces) });
  });
  return messages;
}

// A "{n}" in a literal is filled in later by the service (a page number): a hole like a computed piece.
const withPlaceholders = (pieces) =>
  pieces.flatMap((piece) =>
    piece.text === undefined || !piece.text.includes('{n}')
      ? [piece]
      : piece.text.split('{n}').flatMap((text, i) => (i === 0 ? [{ text }] : [{ hole: defaultHole }, { text }])),
  );

/** A message's text with every hole filled by its sample. */
export const sampleText = (pieces) => pieces.map((piece) => piece.text ?? piece.hole).join('');

/** A message as an expression over whole texts: literal pieces as they are, each hole as "(.+)". */
export function holePattern(pieces, normalise) {
  const escaped = pieces.map((piece) =>
    piece.text !== undefined ? piece.text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') : '\u0000',
  );
  return new RegExp(`^${normalise(escaped.join('')).split('\u0000').join('(.+)')}$`, 'u');
}
