import type { Channel } from "./channel";
import { invoke } from "./client";
import type {
  BaseInspect,
  DiscSummary,
  DownloadEvent,
  FsTable,
  ProjectSummary,
  ThemePref,
  ThemeReport,
} from "./types";

// Typed wrappers of the commands the pages call. Commands of areas the back end
// does not answer yet reject with the plain text "Command {name} not found".

/** The pages always verify the image. */
export const discOpen = (path: string, onEvent: Channel<DownloadEvent>) =>
  invoke<DiscSummary>("disc_open", { path, verify: true, onEvent });
export const discClose = () => invoke<null>("disc_close");
export const discSummary = () => invoke<DiscSummary | null>("disc_summary");
export const fsTable = () => invoke<FsTable>("fs_table");

export const projectRecent = () => invoke<ProjectSummary[]>("project_recent");
export const projectCurrent = () => invoke<ProjectSummary | null>("project_current");
export const projectDefaultDir = () => invoke<string>("project_default_dir");
export const projectCreate = (name: string) => invoke<ProjectSummary>("project_create", { name });
export const projectSetBase = (path: string) => invoke<ProjectSummary>("project_set_base", { path });
export const baseInspect = (path: string) => invoke<BaseInspect>("base_inspect", { path });

export const settingsGet = () => invoke<ThemeReport>("settings_get");
export const settingsSetTheme = (theme: ThemePref) => invoke<ThemeReport>("settings_set_theme", { theme });
export const settingsWindowDark = (dark: boolean) => invoke<null>("settings_window_dark", { dark });
