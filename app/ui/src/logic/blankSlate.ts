// The blank slate's texts and choices: its scopes, the six options, what a
// report says, and the "New game" card's status.

export type BlankScope = { kind: "game" } | { kind: "pack"; pack: number } | { kind: "chunk"; chunk: number };

export interface BlankReport {
  actors: number;
  objects: number;
  scenes: number;
  flags: number;
  doors: number;
  actorsLeft: number;
  triggersLeft: number;
}

export interface BlankStatus {
  report: BlankReport;
  packs: number[];
  starter: number | null;
}

export type OptionKey = "actors" | "objects" | "scenes" | "flags" | "doors" | "freeModels";

export const BLANK_OPTIONS: readonly { key: OptionKey; label: string; hint: string; start: boolean }[] = [
  { key: "actors", label: "People, creatures and chests", hint: "Off the map in every story state; they can't be spoken to.", start: true },
  { key: "objects", label: "Examine spots", hint: "Furniture text, beds and signs: examining them does nothing.", start: true },
  { key: "scenes", label: "Scene triggers", hint: "The spots that start cutscenes when the Knight walks onto them.", start: true },
  { key: "flags", label: "Flag triggers", hint: "Spots that set or clear story flags as the Knight walks by.", start: true },
  { key: "doors", label: "Doors", hint: "Off by default, so retail areas you reuse stay connected.", start: false },
  {
    key: "freeModels",
    label: "Free their models",
    hint: "Drops the models only taken-out actors use, so characters from other packs fit. Putting an actor back brings its model back.",
    start: true,
  },
];

export type BlankOptions = Record<OptionKey, boolean>;
export const startOptions = (): BlankOptions => Object.fromEntries(BLANK_OPTIONS.map((o) => [o.key, o.start])) as BlankOptions;

export function scopeName(s: BlankScope): string {
  return s.kind === "game" ? "the whole game" : s.kind === "pack" ? `npc/${s.pack}` : `chunk ${s.chunk}`;
}

/** A scope that reaches the new game's start: the whole game, pack 7 or chunk 326. */
export const isStarterScope = (s: BlankScope) => s.kind === "game" || (s.kind === "pack" && s.pack === 7) || (s.kind === "chunk" && s.chunk === 326);

/** "3 actors · 1 door", or "nothing". */
export function reportCounts(r: BlankReport): string {
  const parts = (
    [
      [r.actors, "actor"],
      [r.objects, "examine spot"],
      [r.scenes, "scene trigger"],
      [r.flags, "flag trigger"],
      [r.doors, "door"],
    ] as const
  )
    .filter(([n]) => n > 0)
    .map(([n, one]) => `${n.toLocaleString("en-US")} ${one}${n === 1 ? "" : "s"}`);
  return parts.length ? parts.join(" · ") : "nothing";
}

export const inForce = (r: BlankReport) => r.actors + r.objects + r.scenes + r.flags + r.doors > 0;

const packs = (n: number) => `${n} pack${n === 1 ? "" : "s"}`;

/** Whether "Take the story out" can be pressed. */
export function canTakeOut(scope: BlankScope, o: BlankOptions, starter: boolean): boolean {
  return o.actors || o.objects || o.scenes || o.flags || o.doors || (isStarterScope(scope) && starter);
}

export function appliedText(scope: BlankScope, reply: { report: BlankReport; packs: number[]; starter: number | null }): string {
  const starter = reply.starter !== null && isStarterScope(scope) ? "; the starter scene shows the Knight on chunk 326" : "";
  return `Out now: ${reportCounts(reply.report)}. ${packs(reply.packs.length)} saved${starter}.`;
}

export function restoredText(saved: number): string {
  return saved === 0 ? "Nothing was taken out." : `${packs(saved)} saved. Your own additions stay.`;
}

/** The "New game" card: its status line, its body and its sentence. */
export function newGameCard(status: BlankStatus | null, base: { name?: string | null; id: string } | null): { status: string; title: string; text: string; inForce: boolean } {
  const on = status !== null && inForce(status.report);
  if (on) {
    const starter = base ? "" : status!.starter !== null ? " · starter scene in npc/7" : " · no starter scene: a new game keeps the Knight hidden";
    return { status: `Blank slate · ${packs(status!.packs.length)}`, title: base ? "The base's story taken out" : "Retail story taken out", text: `${reportCounts(status!.report)}${starter}`, inForce: true };
  }
  if (base) {
    return { status: "The base's story", title: `Built on ${base.name ?? base.id}`, text: "What the base keeps of the story stays until you take it out; a blank slate is measured against the base.", inForce: false };
  }
  return { status: "Retail story", title: "Build your own story on the engine", text: "Take the retail people, examine spots and scene triggers out; everything can be put back.", inForce: false };
}
