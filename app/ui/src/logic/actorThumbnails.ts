// Thumbnails of the characters a page offers: each drawn once from its mesh
// and kept as a picture for the page's life under a scope (the project and
// its disc, so another project or disc draws its own), one at a time; a
// character whose mesh can't be read or drawn keeps the sentence of why.

import { toCommandError } from "../ipc/errors";
import { CONNECTION_LOST } from "../ipc/socket";

/** A character's picture, or the sentence of why it has none. */
export type Thumbnail = { url: string; why: null } | { url: null; why: string };

export interface ThumbnailSource {
  /** The character's mesh as the back end answers it. */
  read: (pack: number, slot: number) => Promise<ArrayBuffer>;
  /** The mesh drawn as a picture: its URL, or null when the mesh has nothing to draw. */
  draw: (bytes: ArrayBuffer) => Promise<string | null>;
  /** Called when no picture is waiting to be drawn (the drawing may let its resources go). */
  idle?: () => void;
}

/** Why a page without the desktop app shows no pictures of its characters. */
export const NO_DESKTOP_THUMBNAIL = "Pictures of the characters need the desktop app.";

const sentence = (reason: unknown) => {
  const t = toCommandError(reason).message.trim().replace(/[.!?…]+$/, "");
  return t ? `${t}.` : "no reason was given.";
};

/** The sentence under a placeholder: the mesh wasn't read, read but held nothing, or couldn't be drawn. */
export function thumbnailWhy(stage: "read" | "empty" | "draw", reason?: unknown): string {
  if (stage === "empty") return "This character's model has nothing to draw.";
  return `This character's model couldn't be ${stage === "read" ? "read" : "drawn"}: ${sentence(reason)}`;
}

const failed = (why: string): Thumbnail => ({ url: null, why });

export class ThumbnailCache {
  private kept = new Map<string, Promise<Thumbnail>>();
  private done = new Map<string, Thumbnail>();
  private scope: string | null = null;
  private tail: Promise<unknown> = Promise.resolve();
  private waiting = 0;

  constructor(private readonly source: ThumbnailSource) {}

  /** The picture already made for a character, if there is one. */
  peek(scope: string, pack: number, slot: number): Thumbnail | undefined {
    return scope === this.scope ? this.done.get(`${pack}/${slot}`) : undefined;
  }

  /**
   * A character's picture, drawn once per scope; asking under another scope
   * lets the last scope's pictures go. A read lost with the connection is
   * not kept, so the next ask reads again.
   */
  get(scope: string, pack: number, slot: number): Promise<Thumbnail> {
    if (scope !== this.scope) {
      this.scope = scope;
      this.kept.clear();
      this.done.clear();
    }
    const key = `${pack}/${slot}`;
    const had = this.kept.get(key);
    if (had) return had;
    const made = this.queued(() => this.make(pack, slot)).then((t) => {
      if (this.kept.get(key) !== made) return t;
      if (t.why !== null && t.why.includes(CONNECTION_LOST)) this.kept.delete(key);
      else this.done.set(key, t);
      return t;
    });
    this.kept.set(key, made);
    return made;
  }

  private async make(pack: number, slot: number): Promise<Thumbnail> {
    let bytes: ArrayBuffer;
    try {
      bytes = await this.source.read(pack, slot);
    } catch (e) {
      return failed(thumbnailWhy("read", e));
    }
    try {
      const url = await this.source.draw(bytes);
      return url === null ? failed(thumbnailWhy("empty")) : { url, why: null };
    } catch (e) {
      return failed(thumbnailWhy("draw", e));
    }
  }

  // One character at a time, in the order asked.
  private queued(job: () => Promise<Thumbnail>): Promise<Thumbnail> {
    this.waiting++;
    const run = this.tail.then(job);
    this.tail = run.then(
      () => this.settle(),
      () => this.settle(),
    );
    return run;
  }

  private settle() {
    if (--this.waiting === 0) this.source.idle?.();
  }
}
