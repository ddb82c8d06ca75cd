/** The running version and the update settings (`update_status`). */
export interface UpdateStatus {
  version: string;
  autoCheck: boolean;
  canInstall: boolean;
}

/** A newer published version (`update_check`). */
export interface UpdateInfo {
  version: string;
  current: string;
  notes: string | null;
  date: string | null;
}

/** What an install sends on its channel. */
export type UpdateEvent = { kind: "progress"; downloaded: number; total: number | null } | { kind: "installing" };
