// Command-line options of the benchmarks: "--name N" pairs, each a whole number within its range.

/**
 * A copy of `defaults` with the options of `argv` applied. `known` maps each flag to the option it
 * sets and the smallest and largest value it takes; an unknown flag, a missing value or one out of
 * range throws with the usage.
 * @template {Record<string, unknown>} T
 * @param {readonly string[]} argv
 * @param {T} defaults
 * @param {Record<string, [keyof T, number, number]>} known
 * @returns {T}
 */
export function parseWholeNumberOptions(argv, defaults, known) {
  const options = { ...defaults };
  for (let i = 0; i < argv.length; i += 2) {
    const option = known[argv[i] ?? ''];
    if (!option) {
      const usage = Object.keys(known)
        .map((name) => `${name} N`)
        .join(', ');
      throw new Error(`unknown argument '${argv[i]}' (use ${usage})`);
    }
    const [key, min, max] = option;
    const value = Number(argv[i + 1]);
    if (!Number.isInteger(value) || value < min || value > max) {
      throw new Error(`${argv[i]} needs a whole number from ${min} to ${max}`);
    }
    /** @type {Record<keyof T, unknown>} */ (options)[key] = value;
  }
  return options;
}
