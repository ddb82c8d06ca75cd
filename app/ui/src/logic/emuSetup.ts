import type { EmuPathKind, EmuStatus, SetupItem, SetupReport } from "../ipc/emu";
import { fileName } from "./paths";

/** A chosen path that can't be used is shown in the danger colour. */
export function itemFails(item: SetupItem): boolean {
  return item.path !== null && !item.ok;
}

/** The title of the notice when a newly chosen path can't be used. */
export function unusableTitle(which: EmuPathKind): string {
  return which === "redux" ? "That isn’t a program Tarnwick can run" : "That isn’t a BIOS Tarnwick can use";
}

/** The native dialog's options for choosing one of the two files. */
export function chooseDialog(which: EmuPathKind) {
  return which === "redux"
    ? { title: "Choose PCSX-Redux", multiple: false, directory: false, filters: [] }
    : {
        title: "Choose a PlayStation BIOS",
        multiple: false,
        directory: false,
        filters: [{ name: "BIOS image", extensions: ["bin", "rom", "BIN", "ROM"] }],
      };
}

/** A set-up row's mark: done when usable, failed when chosen but unusable, else still to do. */
export function setupItemMark(item: SetupItem): "done" | "failed" | "pending" {
  if (item.ok) return "done";
  return item.path !== null ? "failed" : "pending";
}

/** The set-up card's title. */
export function setupCardTitle(report: Pick<SetupReport, "ready">): string {
  return report.ready ? "PCSX-Redux" : "Set up the emulator";
}

/** The line under the title: the launched emulator's image and address, or how the last one ended. */
export function launchedLine(report: Pick<SetupReport, "launched" | "exited">): string | null {
  if (report.launched) return `${fileName(report.launched.image) || report.launched.image} · 127.0.0.1:${report.launched.port}`;
  if (report.exited) return report.exited.split("\n")[0];
  return null;
}

/**
 * The port the Redux command is made for: the attached emulator's, else a
 * port typed in the panel, else the last one that attached, else 8080.
 */
export function reduxCommandPort(attached: number | null, typed: string, last: number | null): number {
  if (attached !== null) return attached;
  const port = parsePort(typed);
  if (port !== null) return port;
  return last ?? 8080;
}

/** A typed port: a whole number from 1 to 65535, or none. */
export function parsePort(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 65535 ? n : null;
}

/** What the attach panel says of the attached emulator. */
export function statusLine(status: EmuStatus): string {
  const parts = [`Attached to 127.0.0.1:${status.port}`, status.running ? "running" : "paused"];
  parts.push(status.lua ? "the Tarnwick script answers" : "without the Tarnwick script");
  if (status.chunk !== null) parts.push(`in chunk ${status.chunk}`);
  if (status.launched) parts.push("launched by Tarnwick");
  return parts.join(" · ");
}
