// Pictures of the outside emulator's screen, by chunk: taken after a push
// that brought the game back into the chunk it stands in, so they show the
// pushed files through the game's field camera. Kept while the web view
// lives.

import { invoke } from "../ipc/client";
import { emuScreenshot } from "../ipc/emu";
import type { PushedReport } from "../logic/overviewEmulator";
import { createStore } from "./store";

/** Each chunk's last capture, as an address of its picture. */
export const captureStore = createStore<ReadonlyMap<number, string>>(new Map());

/**
 * Pushes the files `ids` into PCSX-Redux, the game re-entering its chunk, and
 * then takes that chunk's picture. A picture that can't be taken leaves the
 * chunk's previous one; the push's report stands either way.
 */
export async function pushToRedux(ids: string[]): Promise<PushedReport> {
  const report = await invoke<PushedReport>("emu_push", { ids, reload: true });
  const chunk = report.reloaded;
  if (chunk !== null) {
    try {
      const bytes = await emuScreenshot();
      const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
      const next = new Map(captureStore.get());
      const old = next.get(chunk);
      if (old) URL.revokeObjectURL(old);
      next.set(chunk, url);
      captureStore.set(next);
    } catch {
      // The push went through; only the picture is missing.
    }
  }
  return report;
}
