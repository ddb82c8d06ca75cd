// What the script commands answer when they check a program: its findings
// and where it would go, with the words the pages write them in. The program
// editor and the tree editor both read it; it imports neither.

import type { TextReport } from "./textPage";

export interface Diagnostic {
  line: number;
  col: number;
  severity: "error" | "warning" | "info";
  code: string;
  message: string;
}

/** The pack's sizes after the staging, the text page's report of the same record less its lines. */
export type PackBudget = Omit<TextReport, "inPlace" | "relocated"> & { scriptBytes: number };

export interface ScriptPlan {
  entry: number;
  identical: boolean;
  ops: number;
  bytes: number;
  at: number | null;
  slots: number[];
  newStrings: number;
  newStringBytes: number;
  inbound: number[];
  report: PackBudget;
}

export interface ScriptCheck {
  diagnostics: Diagnostic[];
  plan: ScriptPlan | null;
}

/** A D offset as the script language's messages write it: "D+0x" and at least four upper-case digits. */
export const dOffset = (n: number) => `D+0x${n.toString(16).toUpperCase().padStart(4, "0")}`;

/** A finding in one line: "Line 3: message", or the message alone when it has no line. */
export const findingLine = (d: Pick<Diagnostic, "line" | "message">) => (d.line > 0 ? `Line ${d.line}: ${d.message}` : d.message);

export const firstError = (check: ScriptCheck | null) => check?.diagnostics.find((d) => d.severity === "error") ?? null;
