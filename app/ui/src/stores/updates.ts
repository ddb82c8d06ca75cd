import { plainText } from "../logic/plainError";
import { Channel } from "../ipc/channel";
import type { UpdateEvent, UpdateInfo, UpdateStatus } from "../ipc/updatesTypes";
import { isBusy, type UpdatePhase } from "../logic/updates";
import { updateCheck, updateInstall, updateSetAutoCheck, updateStatus } from "../ipc/commands";
import { shell } from "../ipc/shell";
import { pageToken } from "../platform";
import { notify, type Notice } from "./notices";
import { createStore } from "./store";

export interface UpdateState {
  /** The last answer of update_status; none until it is known. */
  status: UpdateStatus | null;
  phase: UpdatePhase;
  /** The newer version found by the last check that found one. */
  update: UpdateInfo | null;
  dialogOpen: boolean;
}

/** Edits that wait for their autosave: saved before an install replaces the program. */
export interface AutosaveHooks {
  /** Starts saving every edit that waits for its autosave. */
  saveAll(): void;
  /** Whether a save still runs. */
  saving(): boolean;
}

export interface UpdateEnv {
  status(): Promise<UpdateStatus>;
  setAutoCheck(on: boolean): Promise<UpdateStatus>;
  check(): Promise<UpdateInfo | null>;
  install(onEvent: Channel<UpdateEvent>): Promise<unknown>;
  /** Whether the window runs inside the desktop shell (not a plain or test browser). */
  insideShell(): Promise<boolean>;
  autosave: AutosaveHooks;
  notify(notice: Omit<Notice, "id">): void;
  log(label: string, error: unknown): void;
  now(): number;
  delay(ms: number): Promise<void>;
}

/** Delay of the quiet check after start. */
export const START_CHECK_DELAY_MS = 4000;
/** How often an install looks whether the autosaves are done. */
export const AUTOSAVE_POLL_MS = 50;

/** The window's one update flow: status, phase and dialog, shared by every page. */
export class UpdateFlow {
  readonly store = createStore<UpdateState>({ status: null, phase: { kind: "idle" }, update: null, dialogOpen: false });
  private readonly env: UpdateEnv;
  private started = false;

  constructor(env: UpdateEnv) {
    this.env = env;
  }

  private patch(change: Partial<UpdateState>): void {
    this.store.set((s) => ({ ...s, ...change }));
  }

  /** Once per window: learns the status, then checks quietly after a while when allowed. */
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    let status: UpdateStatus;
    try {
      status = await this.env.status();
    } catch (error) {
      this.env.log("Update status failed:", error);
      return;
    }
    this.patch({ status });
    if (!status.autoCheck || !status.canInstall) return;
    if (!(await this.env.insideShell().catch(() => false))) return;
    await this.env.delay(START_CHECK_DELAY_MS);
    await this.check(true);
  }

  /** Looks for a newer version; a quiet check stays silent when it fails. */
  async check(quiet = false): Promise<void> {
    if (isBusy(this.store.get().phase)) return;
    this.patch({ phase: { kind: "checking" } });
    let found: UpdateInfo | null;
    try {
      found = await this.env.check();
    } catch (error) {
      if (quiet) {
        this.env.log("Update check failed:", error);
        this.patch({ phase: { kind: "idle" } });
      } else {
        this.patch({ phase: { kind: "error", message: plainText(error) } });
      }
      return;
    }
    if (!found) {
      this.patch({ phase: { kind: "upToDate", checkedAt: this.env.now() }, update: null });
      return;
    }
    this.patch({ phase: { kind: "available" }, update: found });
    if (quiet) {
      this.env.notify({
        tone: "info",
        title: `Tarnwick ${found.version} is out`,
        detail: `You have ${found.current}.`,
        action: { label: "See what’s new", run: () => this.openDialog() },
        duration: 0,
      });
      this.openDialog();
    }
  }

  /** Downloads and installs the known update; the editor restarts when it succeeds. */
  async install(): Promise<void> {
    const { phase, update } = this.store.get();
    if (!update || (phase.kind !== "available" && phase.kind !== "error")) return;
    this.patch({ phase: { kind: "downloading", downloaded: 0, total: null } });
    this.env.autosave.saveAll();
    while (this.env.autosave.saving()) await this.env.delay(AUTOSAVE_POLL_MS);
    const channel = new Channel<UpdateEvent>((event) => {
      if (event.kind === "progress") {
        this.patch({ phase: { kind: "downloading", downloaded: event.downloaded, total: event.total } });
      } else if (event.kind === "installing") {
        this.patch({ phase: { kind: "installing" } });
      }
    });
    try {
      await this.env.install(channel);
    } catch (error) {
      this.patch({ phase: { kind: "error", message: plainText(error) } });
    }
  }

  openDialog(): void {
    if (this.store.get().update) this.patch({ dialogOpen: true });
  }

  /** Closes the dialog, except while a download or install runs. */
  closeDialog(): void {
    const { kind } = this.store.get().phase;
    if (kind === "downloading" || kind === "installing") return;
    this.patch({ dialogOpen: false });
  }

  /** Shows the new value at once; puts it back and says why when the save fails. */
  async setAutoCheck(on: boolean): Promise<void> {
    const before = this.store.get().status;
    if (!before) return;
    this.patch({ status: { ...before, autoCheck: on } });
    try {
      this.patch({ status: await this.env.setAutoCheck(on) });
    } catch (error) {
      this.store.set((s) => (s.status ? { ...s, status: { ...s.status, autoCheck: before.autoCheck } } : s));
      this.env.notify({ tone: "danger", title: "Couldn’t save the setting", detail: plainText(error) });
    }
  }
}

// The pages have no autosave yet: nothing waits, so an install starts at once.
let autosave: AutosaveHooks = { saveAll: () => {}, saving: () => false };

/** Lets the editors' autosave take part in an install's wait. */
export function setAutosaveHooks(hooks: AutosaveHooks): void {
  autosave = hooks;
}

/** The hooks in force now, for the window's flow. */
export const currentAutosave: AutosaveHooks = {
  saveAll: () => autosave.saveAll(),
  saving: () => autosave.saving(),
};

let active: UpdateFlow | null = null;

/** The window's one flow, talking to the editor. */
export function updateFlow(): UpdateFlow {
  active ??= new UpdateFlow({
    status: updateStatus,
    setAutoCheck: updateSetAutoCheck,
    check: updateCheck,
    install: updateInstall,
    // A page with the editor's token, in a window the editor opened (the
    // browser tests run it headless).
    insideShell: async () => pageToken !== null && !(await shell.headless()),
    autosave: currentAutosave,
    notify,
    log: (label, error) => console.error(label, error),
    now: () => Date.now(),
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  });
  return active;
}
