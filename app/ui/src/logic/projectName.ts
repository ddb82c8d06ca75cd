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
