import type { Channel } from "../ipc/channel";
import { invoke } from "../ipc/client";
import type { DiscSummary, DownloadEvent, ProjectSummary } from "../ipc/types";

/** Mounts the chosen base and only then records it in the open project; a failure changes nothing. */
export const projectMountBase = (path: string, onEvent: Channel<DownloadEvent>) =>
  invoke<DiscSummary>("project_mount_base", { path, onEvent });

/** Forgets the open project's base (before its first edit) and goes back to the retail disc. */
export const projectClearBase = () => invoke<ProjectSummary>("project_clear_base", {});
