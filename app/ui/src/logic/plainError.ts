import { toCommandError } from "../ipc/errors";

// Messages as the user reads them: plain sentences. Error codes and the names
// of environment variables only ever stand in a details line.

export interface PlainError {
  message: string;
  /** The code and any technical part, for a details line; null when there is none. */
  details: string | null;
}

const NO_BASES_SERVER =
  "No bases server is set up. You can still build on a base package you already have: choose its folder.";
const NO_UPDATE_SERVER =
  "No update server is set up. To get a new version, download it from wherever you got Tarnwick.";

/** Codes that say nothing beyond "it failed". */
const NO_DETAIL = new Set(["ERROR", "UNKNOWN"]);

const CODE = /\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b/;
const LEADING_CODE = /^\s*([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)\s*(?:·|:|-)\s*/;
const VARIABLE = /\bTW_[A-Z0-9_]+\b/;

function withStop(text: string): string {
  const t = text.trim();
  return t === "" || /[.!?…]$/.test(t) ? t : `${t}.`;
}

/** The message of a failure {code, message} in words, and its details line. */
export function plainError(error: { code: string; message: string }): PlainError {
  const code = NO_DETAIL.has(error.code) ? null : error.code;
  let message = error.message;
  const extra: string[] = [];
  const lead = LEADING_CODE.exec(message);
  if (lead) {
    extra.push(lead[1]);
    message = message.slice(lead[0].length);
  }
  const variable = VARIABLE.exec(message);
  if (variable) {
    if (/bases server/i.test(message)) message = NO_BASES_SERVER;
    else if (/update server/i.test(message)) message = NO_UPDATE_SERVER;
    else {
      // Keep the sentence before the part that names the variable.
      const cut = message.search(/[:;]\s*[^:;]*\bTW_[A-Z0-9_]+/);
      message = cut > 0 ? withStop(message.slice(0, cut)) : "This needs a setting that isn't set up.";
    }
    extra.push(`${variable[0]} is not set`);
  } else if (CODE.test(message) && message.trim().split(/\s+/).length === 1) {
    // A bare code as the whole message.
    extra.push(message.trim());
    message = "Something went wrong.";
  }
  const details = [...new Set([code, ...extra].filter((d): d is string => d !== null && d !== ""))].join(" · ");
  const text = withStop(message);
  return { message: text.charAt(0).toUpperCase() + text.slice(1), details: details || null };
}

/** The plain message of any thrown value. */
export function plainText(reason: unknown): string {
  return plainError(toCommandError(reason)).message;
}
