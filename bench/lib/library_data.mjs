// What the library bench knows about the seeded library without looking at the page: the seed
// tool's report, the papers as the service lists them, which rows the paper list's filter box keeps
// for a query, and the keystrokes that change the shown rows every time.

/** Paper rows of the list carry this label; it opens the paper. */
export const kRowLabelPrefix = '打开「';

/**
 * The label of the paper list's row for a paper.
 * @param {string} filename
 */
export const rowLabel = (filename) => `${kRowLabelPrefix}${filename}」阅读`;

/**
 * @typedef {{ id: number, name: string, papers: number }} SeededGroup
 * @typedef {{ userId: number, groups: SeededGroup[] }} Seeded
 */

/** @param {unknown} value */
const isId = (value) => Number.isSafeInteger(value) && /** @type {number} */ (value) > 0;

/**
 * Reads the JSON line vmr_seed_library prints.
 * @param {string} text its standard output
 * @returns {Seeded}
 */
export function parseSeedOutput(text) {
  /** @type {unknown} */
  let parsed;
  try {
    parsed = JSON.parse(text.trim());
  } catch {
    throw new Error(`the seed tool printed no JSON: ${JSON.stringify(text.slice(0, 200))}`);
  }
  const report = /** @type {{ user_id?: unknown, groups?: unknown }} */ (parsed ?? {});
  if (typeof parsed !== 'object' || !isId(report.user_id) || !Array.isArray(report.groups)) {
    throw new Error('the seed tool printed no user_id and groups');
  }
  const groups = report.groups.map((/** @type {unknown} */ group) => {
    const { id, name, papers } = /** @type {{ id?: unknown, name?: unknown, papers?: unknown }} */ (group ?? {});
    if (!isId(id) || typeof name !== 'string' || !Number.isSafeInteger(papers) || /** @type {number} */ (papers) < 0) {
      throw new Error(`the seed tool printed a malformed group: ${JSON.stringify(group)}`);
    }
    return { id: /** @type {number} */ (id), name, papers: /** @type {number} */ (papers) };
  });
  if (groups.length < 2) throw new Error('the seed tool made fewer than two groups');
  return { userId: /** @type {number} */ (report.user_id), groups };
}

/**
 * The fields of a listed paper that the filter reads.
 * @typedef {object} ListedPaper
 * @property {number} id
 * @property {string} filename
 * @property {string | null} title
 * @property {string | null} title_zh
 * @property {string[]} authors
 * @property {number | null} year
 * @property {string | null} journal
 * @property {string | null} doi
 * @property {string | null} source
 */

/**
 * @param {unknown} value
 * @returns {string | null}
 */
const textOrNull = (value) => (typeof value === 'string' ? value : null);

/**
 * Reads the answer of GET /api/groups/{id}/papers.
 * @param {unknown} answer
 * @returns {ListedPaper[]}
 */
export function parseListedPapers(answer) {
  if (!Array.isArray(answer)) throw new Error('the paper list is not an array');
  return answer.map((/** @type {unknown} */ item) => {
    const paper = /** @type {Record<string, unknown>} */ (item ?? {});
    if (typeof item !== 'object' || !isId(paper.id) || typeof paper.filename !== 'string') {
      throw new Error(`a listed paper has no id or file name: ${JSON.stringify(item)?.slice(0, 200)}`);
    }
    const authors = Array.isArray(paper.authors) ? paper.authors.filter((a) => typeof a === 'string') : [];
    return {
      id: /** @type {number} */ (paper.id),
      filename: paper.filename,
      title: textOrNull(paper.title),
      title_zh: textOrNull(paper.title_zh),
      authors,
      year: Number.isSafeInteger(paper.year) ? /** @type {number} */ (paper.year) : null,
      journal: textOrNull(paper.journal),
      doi: textOrNull(paper.doi),
      source: textOrNull(paper.source),
    };
  });
}

/**
 * Whether the filter box keeps the paper for the query: the trimmed, lower-cased query is contained
 * in the file name, either title, the journal, the DOI, the source, the year or any one author.
 * @param {ListedPaper} paper
 * @param {string} query already trimmed and lower-cased, not empty
 */
function matches(paper, query) {
  const fields = [paper.filename, paper.title_zh, paper.title, paper.journal, paper.doi, paper.source];
  if (paper.year !== null) fields.push(String(paper.year));
  fields.push(...paper.authors);
  return fields.some((field) => field !== null && field.toLocaleLowerCase().includes(query));
}

/**
 * The rows the filter keeps, in list order.
 * @param {ListedPaper[]} papers
 * @param {string} query as typed
 * @returns {ListedPaper[]}
 */
export function filterPapers(papers, query) {
  const normalized = query.trim().toLocaleLowerCase();
  if (normalized === '') return papers;
  return papers.filter((paper) => matches(paper, normalized));
}

/**
 * @typedef {object} Keystroke
 * @property {string} key for the keyboard: one character, or "Backspace"
 * @property {string} query the box's text afterwards
 * @property {string} firstFilename the first row afterwards
 * @property {number} matching how many rows match afterwards
 */

const kCandidates = 'abcdefghijklmnopqrstuvwxyz0123456789';

/**
 * `count` keystrokes into the empty filter box, each of which changes the first row shown (rows are
 * told apart by file name): a character, then Backspace back to the whole list, and so on. The
 * characters are those whose first match has another file name than the list's first row, from the
 * rarest to the most common, spread evenly.
 * @param {ListedPaper[]} papers the whole list, in list order
 * @param {number} count
 * @returns {Keystroke[]} empty when no character changes the first row
 */
export function filterKeystrokes(papers, count) {
  const first = papers[0];
  if (first === undefined) return [];
  const usable = [...kCandidates]
    .map((key) => ({ key, rows: filterPapers(papers, key) }))
    .filter(({ rows }) => rows.length > 0 && rows[0]?.filename !== first.filename)
    .sort((a, b) => a.rows.length - b.rows.length || a.key.localeCompare(b.key));
  if (usable.length === 0) return [];
  const rounds = Math.ceil(count / 2);
  /** @type {Keystroke[]} */
  const keystrokes = [];
  for (let round = 0; round < rounds; round += 1) {
    const index = rounds === 1 ? 0 : Math.round((round * (usable.length - 1)) / (rounds - 1));
    const { key, rows } = /** @type {{ key: string, rows: ListedPaper[] }} */ (usable[index % usable.length]);
    keystrokes.push({
      key,
      query: key,
      firstFilename: /** @type {ListedPaper} */ (rows[0]).filename,
      matching: rows.length,
    });
    keystrokes.push({ key: 'Backspace', query: '', firstFilename: first.filename, matching: papers.length });
  }
  return keystrokes.slice(0, count);
}
