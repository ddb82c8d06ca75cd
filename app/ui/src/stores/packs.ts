import type { PackListEntry } from "../ipc/packsTypes";
import { packFetch, packsList } from "../ipc/commands";
import { idsToFetch } from "../logic/packs";
import { createStore } from "./store";

export interface PacksState {
  /** Null until the first answer; empty when `packs_list` failed. */
  rows: PackListEntry[] | null;
  /** The pack being changed, or `knight` while the retail pair comes back. */
  busy: string | null;
}

export const packsStore = createStore<PacksState>({ rows: null, busy: null });

/** Packs fetched in the background in this page's life. */
const fetched = new Set<string>();

/** Asks for the list again, then fetches each pack that lacks its patches once, quietly. */
export async function refreshPacks(): Promise<void> {
  let rows: PackListEntry[];
  try {
    rows = await packsList();
  } catch {
    rows = [];
  }
  packsStore.set((s) => ({ ...s, rows }));
  for (const id of idsToFetch(rows, fetched)) {
    fetched.add(id);
    packFetch(id).then(
      () => void refreshPacks(),
      () => {},
    );
  }
}

export function setPacksBusy(busy: string | null): void {
  packsStore.set((s) => ({ ...s, busy }));
}
