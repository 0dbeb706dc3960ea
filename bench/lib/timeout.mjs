// Waiting with a time-out whose timer never outlives the wait (a pending timer would keep the
// process alive long after the bench has finished).

/**
 * Settles like `promise`, or with `fallback` once `ms` have passed, whichever comes first.
 * @template T, F
 * @param {Promise<T>} promise
 * @param {number} ms
 * @param {F} fallback
 * @returns {Promise<T | F>}
 */
export async function within(promise, ms, fallback) {
  /** @type {NodeJS.Timeout | undefined} */
  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(() => resolve(fallback), ms);
  });
  try {
    return /** @type {T | F} */ (await Promise.race([promise, timeout]));
  } finally {
    clearTimeout(timer);
  }
}
