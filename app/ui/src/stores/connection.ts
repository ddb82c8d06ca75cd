// Whether the editor's back end is out of reach: set when the page can't
// open a new connection to it, cleared when one opens again. `back` counts
// the times the page took up the editor again after that (its project open
// again), for what pages read again then.

import { listen } from "../ipc/client";
import { CONNECTION_BACK, CONNECTION_DOWN } from "../ipc/socket";
import { createStore } from "./store";

export const connectionStore = createStore<{ lost: boolean; back: number }>({ lost: false, back: 0 });

listen(CONNECTION_DOWN, () => connectionStore.set((s) => ({ ...s, lost: true })));
listen(CONNECTION_BACK, () => connectionStore.set((s) => ({ ...s, lost: false })));

/** The page has taken up the editor again since the connection came back. */
export function resumed(): void {
  connectionStore.set((s) => ({ ...s, back: s.back + 1 }));
}
