import { createStore } from "./store";

/**
 * The mounted base's engine reservations the pages keep, so editors can warn
 * about reserved ids. Forgotten whenever the back end unmounts the base.
 */
export const mountedBaseReservations = createStore<unknown | null>(null);

export function forgetMountedBaseReservations(): void {
  mountedBaseReservations.set(null);
}
