export const DEFAULT_PROJECT_NAME = "Guardian's Crusade";

/** "Guardian's Crusade", or the first "Guardian's Crusade N" (N from 2) no existing project bears, ignoring case. */
export function nextProjectName(existing: readonly string[]): string {
  const taken = new Set(existing.map((n) => n.toLowerCase()));
  if (!taken.has(DEFAULT_PROJECT_NAME.toLowerCase())) return DEFAULT_PROJECT_NAME;
  for (let n = 2; ; n++) {
    const name = `${DEFAULT_PROJECT_NAME} ${n}`;
    if (!taken.has(name.toLowerCase())) return name;
  }
}

/** What a refused name offers: another free name, and the project already made for this disc, if any. */
export interface NameCollision<T> {
  /** The name that was refused because its folder exists. */
  name: string;
  /** The first default-style name neither listed nor refused. */
  retryName: string;
  /** A listed project with that name made from the same disc (same SHA-1), to resume instead. */
  resume: T | null;
}

interface Listed {
  name: string;
  path: string;
  disc: { fingerprint: { sha1: string } | null };
}

/**
 * The choices after `project_create` answered that the folder for `name`
 * exists. `refused` holds every name refused so far, so a retry never
 * proposes a name whose folder is known to be taken.
 */
export function nameCollision<T extends Listed>(name: string, refused: readonly string[], listed: readonly T[], discSha1: string | null): NameCollision<T> {
  const retryName = nextProjectName([...listed.map((p) => p.name), ...refused, name]);
  const same = listed.find(
    (p) => p.name.toLowerCase() === name.toLowerCase() && discSha1 !== null && p.disc.fingerprint?.sha1 === discSha1,
  );
  return { name, retryName, resume: same ?? null };
}

/**
 * The name in at most `max` characters: a longer one keeps its start and its
 * end, where the numbers that tell projects apart stand, with "…" between.
 */
export function cutMiddle(name: string, max: number): string {
  const chars = Array.from(name);
  if (chars.length <= max) return name;
  const tail = Math.ceil((max - 1) * 0.45);
  const head = max - 1 - tail;
  return `${chars.slice(0, head).join("").trimEnd()}…${chars.slice(chars.length - tail).join("").trimStart()}`;
}
