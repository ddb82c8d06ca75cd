/** The splash's fixed schedule: it paces the start-up card, not real work. */
export const SPLASH_STAGES = [
  { text: "Loading settings…", ms: 220, weight: 0.05 },
  { text: "Loading the symbol map…", ms: 720, weight: 0.55 },
  { text: "Checking recent projects…", ms: 320, weight: 0.2 },
  { text: "Looking for PCSX-Redux…", ms: 260, weight: 0.15 },
  { text: null, ms: 160, weight: 0.05 },
] as const;

/** Extra wait after the schedule before the splash leaves. */
export const SPLASH_EXIT_MS = 120;

export const SPLASH_TOTAL_MS = SPLASH_STAGES.reduce((t, s) => t + s.ms, 0);

/** Status text and bar fraction at a moment of the schedule. The last stage keeps the previous text. */
export function splashAt(elapsedMs: number): { text: string; fraction: number } {
  let start = 0;
  let weights = 0;
  let text: string = SPLASH_STAGES[0].text;
  for (const stage of SPLASH_STAGES) {
    if (stage.text !== null) text = stage.text;
    if (elapsedMs < start + stage.ms) {
      const share = Math.max(0, elapsedMs - start) / stage.ms;
      return { text, fraction: Math.min(1, weights + stage.weight * share) };
    }
    start += stage.ms;
    weights += stage.weight;
  }
  return { text, fraction: 1 };
}
