import type {
  BuildList,
  BuildPlan,
  BuildRecord,
  BuildRequest,
  IsoDirEntry,
  ManifestRow,
  PatchApplied,
  PatchInspect,
  PatchSource,
} from "./buildTypes";
import type { BaseInfo, BasesCatalogueView, DownloadedBasesView } from "./basesTypes";
import type { Flyover, PackListEntry, PackReply } from "./packsTypes";
import type { Channel } from "./channel";
import type { UpdateEvent, UpdateInfo, UpdateStatus } from "./updatesTypes";
import type { ExportedFile, ExtractItem, ExtractResult, FileVersion, ReplaceCheck } from "./filesTypes";
import { invoke } from "./client";
import { readPicture } from "./textures";
import type { Catalogue, CatalogueEntry, FlagIndex } from "../logic/flagList";
import type { StoryGraph } from "../logic/storyView";
import type { PackEntry, PackLayout } from "../logic/eventPacks";
import type { PackScenes, PlayRequest } from "../logic/scenePlayback";
import type { ScriptCheck } from "../logic/scriptCheck";
import type { ScriptSource, ScriptStaged } from "../logic/scriptEdit";
import type { TreeNode } from "../logic/scriptTree";
import type { CharacterEditResult, CharacterSource, NpcPackReply, PackCharactersState, RosterReply } from "../logic/actorsPage";
import type {
  BaseInspect,
  DiscSummary,
  DownloadEvent,
  FsTable,
  OpenedProject,
  ProjectSummary,
  ThemePref,
  ThemeReport,
} from "./types";

// Typed wrappers of the commands the pages call. Commands of areas the back end
// does not answer yet reject with the plain text "Command {name} not found".

/** Opening a disc from the pages always verifies the image. */
export const discOpen = (path: string, onEvent: Channel<DownloadEvent>) =>
  invoke<DiscSummary>("disc_open", { path, verify: true, onEvent });
/** Reopening a project's own disc: no checksum pass. */
export const discOpenUnverified = (path: string, onEvent: Channel<DownloadEvent>) =>
  invoke<DiscSummary>("disc_open", { path, verify: false, onEvent });
export const discClose = () => invoke<null>("disc_close");
export const discSummary = () => invoke<DiscSummary | null>("disc_summary");
export const fsTable = () => invoke<FsTable>("fs_table");

export const projectRecent = () => invoke<ProjectSummary[]>("project_recent");
export const projectCurrent = () => invoke<ProjectSummary | null>("project_current");
/** With `discPath`, the image is checked against the project's disc and recorded as its image first. */
export const projectOpen = (path: string, discPath?: string) =>
  invoke<OpenedProject>("project_open", discPath === undefined ? { path } : { path, discPath });
/**
 * Opens a project whose edits/manifest.json doesn't read (the bad file is kept aside and the edits come back
 * from the newest snapshot and the history after it), or whose staged files' objects are missing or damaged
 * (each takes its newest earlier staging that is whole, or the disc's copy).
 */
export const projectRecover = (path: string) => invoke<OpenedProject>("project_recover", { path });
export const projectDefaultDir = () => invoke<string>("project_default_dir");
export const projectCreate = (name: string) => invoke<ProjectSummary>("project_create", { name });
export const projectSetBase = (path: string) => invoke<ProjectSummary>("project_set_base", { path });
/** The open project's base as its folder describes it, checked against the retail disc; null without one. */
export const baseCurrent = () => invoke<BaseInfo | null>("base_current");
export const baseMount = (onEvent: Channel<DownloadEvent>) => invoke<unknown>("base_mount", { onEvent });
export const baseInspect = (path: string) => invoke<BaseInspect>("base_inspect", { path });

export const basesCatalogue = () => invoke<BasesCatalogueView>("bases_catalogue");
export const basesDownloaded = () => invoke<DownloadedBasesView>("bases_downloaded");
/** Fetches a published base into the downloaded store; answers the package folder's description. */
export const baseDownload = (id: string, version: string, onEvent: Channel<DownloadEvent>) =>
  invoke<BaseInfo>("base_download", { id, version, onEvent });
export const baseDownloadCancel = () => invoke<null>("base_download_cancel");
export const baseOpenDownloaded = (id: string, version: string) => invoke<BaseInfo>("base_open_downloaded", { id, version });

export const settingsGet = () => invoke<ThemeReport>("settings_get");
export const settingsSetTheme = (theme: ThemePref) => invoke<ThemeReport>("settings_set_theme", { theme });
export const settingsWindowDark = (dark: boolean) => invoke<null>("settings_window_dark", { dark });

export const isoRoot = () => invoke<IsoDirEntry[]>("iso_root");
export const projectManifest = () => invoke<ManifestRow[]>("project_manifest");

export const buildPlan = (included: string[] | null, postgap: boolean) => invoke<BuildPlan>("build_plan", { included, postgap });
export const buildRun = (request: BuildRequest, onEvent: Channel<DownloadEvent>) => invoke<BuildRecord>("build_run", { request, onEvent });
export const buildCancel = () => invoke<null>("build_cancel");
export const buildList = () => invoke<BuildList>("build_list");

export const patchInspect = (path: string) => invoke<PatchInspect>("patch_inspect", { path });
export const patchSource = (sourceSize: number, sourceCrc32: string) => invoke<PatchSource>("patch_source", { sourceSize, sourceCrc32 });
export const patchApply = (patch: string, out: string, onEvent: Channel<DownloadEvent>) =>
  invoke<PatchApplied>("patch_apply", { patch, out, onEvent });

export const fsRead = (global: number, offset: number, len: number) => invoke<number[]>("fs_read", { global, offset, len });
export const projectRevert = (id: string) => invoke<unknown>("project_revert", { id });
export const filesReplaceCheck = (id: string, path: string) => invoke<ReplaceCheck>("files_replace_check", { id, path });
export const filesReplace = (id: string, path: string) => invoke<ProjectSummary | null>("files_replace", { id, path });
export const filesExport = (id: string, path: string, version: FileVersion) => invoke<ExportedFile>("files_export", { id, path, version });
export const filesExtractAll = (job: number, items: ExtractItem[], dir: string, version: FileVersion, title: string | null, onEvent: Channel<DownloadEvent>) =>
  invoke<ExtractResult>("files_extract_all", { job, items, dir, version, title, onEvent });
export const filesCancel = (job: number) => invoke<null>("files_cancel", { job });
export const filesReveal = (path: string) => invoke<null>("files_reveal", { path });
/** Moves a project folder (not the open one) to the desktop's trash; answers its name there. */
export const projectTrash = (path: string) => invoke<string>("project_trash", { path });

export const updateStatus = () => invoke<UpdateStatus>("update_status");
export const updateSetAutoCheck = (on: boolean) => invoke<UpdateStatus>("update_set_auto_check", { on });
export const updateCheck = () => invoke<UpdateInfo | null>("update_check");
/** Answers nothing on success: the editor restarts into the new version. */
export const updateInstall = (onEvent: Channel<UpdateEvent>) => invoke<null>("update_install", { onEvent });

export const projectCatalogue = () => invoke<Catalogue>("project_catalogue");
/** Names a flag; a null entry drops the project's name. */
export const projectCatalogueSet = (key: string, entry: CatalogueEntry | null) => invoke<Catalogue>("project_catalogue_set", { key, entry });
/** Lists every built-in meaning ("retail") or only the flags the engine itself reacts to ("empty"). */
export const projectCatalogueBase = (base: Catalogue["base"]) => invoke<Catalogue>("project_catalogue_base", { base });
/** The flag index, sent as the bytes of its JSON text. */
export const flagsIndex = async () => JSON.parse(new TextDecoder().decode(await invoke<ArrayBuffer>("flags_index"))) as FlagIndex;
export const storyGraph = () => invoke<StoryGraph>("story_graph");
export const eventsPacks = () => invoke<PackEntry[]>("events_packs");
/** Every scene of the event packs as the project has them, those it added marked. */
export const sceneCatalog = () => invoke<PackScenes[]>("scene_catalog");
/** A scene played in the preview: the playback document's bytes (read with readPlayback). */
export const scenePlay = (req: PlayRequest) => invoke<ArrayBuffer>("scene_play", { req });
/** The text box of a style as the game draws it: the bare 232 × 56 frame, or with a speaker the 320 × 240 screen holding the name plate. */
/** A chunk's walk heights (16384 i16) then its zone bytes (16384), as the project has the chunk. */
export const worldLayers = (id: number) => invoke<ArrayBuffer>("world_layers", { id });
export const sceneUiImage = async (style: number, speaker: string | null) =>
  readPicture(await invoke<ArrayBuffer>("scene_ui_image", { style, speaker }));
type SceneEdited = { project: ProjectSummary | null; pack: number; slot: number };
/** A scene to add at a spot of a chunk: its program as a script tree (empty: a program that only ends), the flags that choose the pack serving the chunk, and the flag while which it plays (0: always). */
export type NewSceneRequest = { chunk: number; x: number; z: number; tree: unknown[]; flags?: number[]; cue?: number };
/** Adds a scene at the spot; answers the pack and the slot of the actor that directs it. */
export const sceneCreate = (req: NewSceneRequest) => invoke<SceneEdited>("scene_create", { req });
/** A scene the project added to a pack: the actor slot that directs it, the actor its trigger names, and the trigger's spot and cue flag (0: none). */
export type ProjectScene = { slot: number; actor: number; chunk: number; x: number; z: number; cue: number };
/** The scenes the project added to one pack, as the pack's own records have them. */
export const sceneProjectList = (pack: number) => invoke<ProjectScene[]>("scene_project_list", { pack });
/** Moves and re-cues a scene the project added. */
export const sceneRetrigger = (pack: number, slot: number, x: number, z: number, cue: number) => invoke<SceneEdited>("scene_retrigger", { pack, slot, x, z, cue });
export const sceneDelete = (pack: number, slot: number) => invoke<SceneEdited>("scene_delete", { pack, slot });
export const eventsPack = (index: number) => invoke<PackLayout>("events_pack", { index });
/** One actor's event program as the project has it, printed as source. */
export const editsScriptSource = (index: number, slot: number) => invoke<ScriptSource>("edits_script_source", { index, slot });
/** Checks a program without saving it; a null text checks the retail program. */
export const editsScriptCheck = (index: number, slot: number, dsl: string | null) => invoke<ScriptCheck>("edits_script_check", { index, slot, dsl });
/** Stages a program into the project; a null text puts the retail program back. */
export const editsScriptStage = (index: number, slot: number, dsl: string | null) => invoke<ScriptStaged>("edits_script_stage", { index, slot, dsl });
/** Stages a program given as a tree; a null tree puts the retail program back. */
export const editsScriptStageTree = (index: number, slot: number, tree: TreeNode[] | null) => invoke<ScriptStaged>("edits_script_stage_tree", { index, slot, tree });
/** Checks a program given as a tree without saving it, with the sentences staging would refuse it with. */
export const editsScriptCheckTree = (index: number, slot: number, tree: TreeNode[] | null) => invoke<ScriptCheck>("edits_script_check_tree", { index, slot, tree });

/** A pack's actors as the project has them, with the retail actors it took out. */
export const worldRosterOfPack = (pack: number) => invoke<RosterReply>("world_roster", { id: 0, pack });
export const npcPack = (index: number) => invoke<NpcPackReply>("npc_pack", { index });
export const charsSources = () => invoke<CharacterSource[]>("chars_sources");
export const charsState = (pack: number) => invoke<PackCharactersState>("chars_state", { pack });
export const charsBring = (pack: number, source: number, slot: number, free: boolean) => invoke<CharacterEditResult>("chars_bring", { pack, source, slot, free });
export const charsBringFile = (pack: number, path: string, free: boolean) => invoke<CharacterEditResult>("chars_bring_file", { pack, path, free });
export const charsFree = (pack: number, on: boolean) => invoke<CharacterEditResult>("chars_free", { pack, on });
export const charsRemove = (pack: number, index: number) => invoke<CharacterEditResult>("chars_remove", { pack, index });
/** Takes retail actors out, or with `restore` puts them back. */
export const editsRemoveActors = (pack: number, slots: number[], restore: boolean) => invoke<{ project: ProjectSummary | null; pack: number; removed: number[] }>("edits_remove_actors", { pack, slots, restore });
export const npcScript = (index: number, entry: number) => invoke<{ at: number; name: string; depth: number }[]>("npc_script", { index, entry });
export const editsActorRemove = (pack: number, slot: number) => invoke<{ project: ProjectSummary | null; pack: number; slot: number | null }>("edits_actor_remove", { pack, slot });
// Content packs: the list, the background fetch, adding and taking out, the flyover and who you play.
export const packsList = () => invoke<PackListEntry[]>("packs_list");
export const packFetch = (id: string) => invoke<null>("pack_fetch", { id });
export const packApply = (id: string) => invoke<PackReply>("pack_apply", { id });
export const packRemove = (id: string) => invoke<PackReply>("pack_remove", { id });
export const packFlyoverSet = (id: string, flyover: Flyover) => invoke<PackReply>("pack_flyover_set", { id, flyover });
export const playAsSet = (id: string | null) => invoke<ProjectSummary | null>("play_as_set", { id });
