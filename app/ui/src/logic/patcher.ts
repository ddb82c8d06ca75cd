import type { BpsInfo, PatchApplied, PatchSource, SourceFit } from "../ipc/buildTypes";
import { extensionOf, fileName } from "./paths";
import { withThousands } from "./projectView";

// Texts and choices of the patcher's "Apply a patch" mode.

export const PATCH_EXTENSIONS = ["bps", "ppf", "xdelta", "vcdiff"] as const;

/** Whether a dropped or typed file may be a patch (by its extension). */
export function isPatchFile(path: string): boolean {
  const ext = extensionOf(path);
  return ext !== null && (PATCH_EXTENSIONS as readonly string[]).includes(ext);
}

/** The patch card's rows, in order. */
export function patchRows(info: BpsInfo): { label: string; value: string }[] {
  return [
    { label: "Size", value: `${withThousands(info.size)} B${info.patchOk ? "" : " · checksum doesn’t match"}` },
    { label: "Notes", value: notesText(info.metadata) },
    { label: "Needs", value: `${withThousands(info.sourceSize)} B · CRC32 ${info.sourceCrc32}` },
    { label: "Makes", value: `${withThousands(info.targetSize)} B · CRC32 ${info.targetCrc32}` },
  ];
}

/**
 * A patch's notes in plain words. Tarnwick's own builds write a JSON record
 * (tool, version, build, label, project, source): it reads as a sentence;
 * another JSON object lists its fields; plain text stays as it is.
 */
export function notesText(metadata: string): string {
  const text = metadata.trim();
  if (text === "") return "None";
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return text;
  }
  if (record === null || typeof record !== "object" || Array.isArray(record)) return text;
  const r = record as Record<string, unknown>;
  const plain = (v: unknown) => (v === null || v === undefined ? "none" : typeof v === "object" ? JSON.stringify(v) : String(v));
  if (typeof r.tool === "string" && r.build !== undefined) {
    const made = `Made by ${r.tool}${r.version ? ` ${plain(r.version)}` : ""}: build #${plain(r.build)}${r.label ? ` “${plain(r.label)}”` : ""}${r.project ? ` of the project ${plain(r.project)}` : ""}.`;
    const src = r.source && typeof r.source === "object" ? (r.source as Record<string, unknown>) : null;
    if (!src) return made;
    if (typeof src.base === "string") return `${made} Made against the base image ${fileName(src.base)}${src.crc32 ? ` (CRC32 ${plain(src.crc32)})` : ""}.`;
    const bytes = typeof src.bytes === "number" ? `${withThousands(src.bytes)} B` : null;
    const crc = src.crc32 ? `CRC32 ${plain(src.crc32)}` : null;
    const against = [bytes, crc].filter(Boolean).join(" · ");
    return against ? `${made} Made against an image of ${against}.` : made;
  }
  const fields = Object.entries(r).map(([k, v]) => `${k}: ${plain(v)}`);
  return fields.length ? `${fields.join("; ")}.` : "None";
}

/** The output name a patch proposes: its file name without the extension. */
export function outputNameOf(patchFileName: string): string {
  const dot = patchFileName.lastIndexOf(".");
  return dot > 0 ? patchFileName.slice(0, dot) : patchFileName;
}

/** The source image's second line. */
export function sourceLine(source: Pick<PatchSource, "size" | "crc32">): string {
  return `${withThousands(source.size)} B · CRC32 ${source.crc32 ?? "—"}`;
}

/** How the source fits the patch; `onBase` when the open disc is a base's image. */
export function fitText(fit: SourceFit, crc32: string | null, onBase: boolean): string {
  switch (fit) {
    case "match":
      return `Matches what the patch needs · size and CRC32 ${crc32 ?? ""}`;
    case "sizeOnly":
      return "Size matches · the CRC32 is checked while applying";
    default:
      return onBase
        ? "Neither the base's image nor the retail disc beside it is the one the patch was made from."
        : "This image isn't the one the patch was made from.";
  }
}

/**
 * Why "Apply patch" is disabled, in words; null when it may run. A patch for
 * another source is refused as soon as it is chosen, before any output path is asked.
 */
export function applyRefusal(
  source: Pick<PatchSource, "fit"> | null,
  sourceError: string | null,
  needs: Pick<BpsInfo, "sourceSize" | "sourceCrc32">,
  onBase: boolean,
): string | null {
  if (sourceError !== null) return `The source image couldn't be checked: ${sourceError}`;
  if (source === null) return "Checking the source image…";
  if (source.fit !== "wrong") return null;
  return `${fitText("wrong", null, onBase)} It needs an image of ${withThousands(needs.sourceSize)} B with CRC32 ${needs.sourceCrc32}.`;
}

/** The base line of the source card; null when the open disc has no base. */
export function baseLine(baseTag: string | null, role: PatchSource["role"] | null, patchLoaded: boolean): string | null {
  if (baseTag === null) return null;
  if (role === "retail") return `Retail disc, kept open beside the base ${baseTag}`;
  return patchLoaded
    ? `The base's own image · ${baseTag}`
    : `The base's own image · ${baseTag} · a patch made against retail uses the retail disc beside it`;
}

/** The folder of a path, with its separator; empty when it has none. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 0 ? path.slice(0, cut + 1) : "";
}

/**
 * The path the save dialog proposes: the output name as typed (or "patched")
 * as .bin beside the source image; a name that already ends in .bin keeps it
 * once.
 */
export function proposedOutput(outputName: string, sourcePath: string | null, discPath: string | null): string {
  const name = outputName.trim().replace(/\.bin$/i, "") || "patched";
  return `${folderOf(sourcePath ?? discPath ?? "")}${name}.bin`;
}

/** The success notice of an applied patch. */
export function appliedText(patchFileName: string, applied: PatchApplied): { title: string; detail: string } {
  return {
    title: `Applied ${patchFileName}`,
    detail: `${fileName(applied.image)} · ${withThousands(applied.bytes)} B · CRC32 ${applied.crc32} · from ${fileName(applied.source)} · .cue written`,
  };
}
