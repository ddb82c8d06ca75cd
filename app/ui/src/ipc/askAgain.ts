/**
 * `read` until it answers, at most `tries` times, calling `pause` with the
 * number of tries so far and the failure between them; the last failure is
 * the answer's, and so is a failure `pause` rejects with (one not worth
 * asking again for).
 */
export async function askAgain<T>(
  read: () => Promise<T>,
  tries: number,
  pause: (tried: number, failure: unknown) => Promise<void>,
): Promise<T> {
  for (let tried = 1; ; tried++) {
    try {
      return await read();
    } catch (e) {
      if (tried >= tries) throw e;
      await pause(tried, e);
    }
  }
}
