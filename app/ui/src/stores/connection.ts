// Whether the editor's back end is out of reach: set when the page can't
// open a new connection to it, cleared when one opens again.

import { listen } from "../ipc/client";
import { CONNECTION_BACK, CONNECTION_DOWN } from "../ipc/socket";
import { createStore } from "./store";

export const connectionStore = createStore<{ lost: boolean }>({ lost: false });

listen(CONNECTION_DOWN, () => connectionStore.set({ lost: true }));
listen(CONNECTION_BACK, () => connectionStore.set({ lost: false }));
