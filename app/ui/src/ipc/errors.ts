/** What every command answers on failure. */
export interface CommandErrorShape {
  code: string;
  message: string;
}

/**
 * A failed call. Thrown by `invoke` for every rejection, so callers can always
 * test `code` and show `message`.
 */
export class CommandError extends Error implements CommandErrorShape {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = "CommandError";
    this.code = code;
  }
}

/** The text of any thrown value: a string as is, an error's message, an object as JSON. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (value === null || value === undefined) return "";
  if (typeof value === "object") {
    try {
      return JSON.stringify(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/**
 * Normalises any rejection: an object carrying a text `code` keeps its code and
 * message; anything else (the back end's plain-text rejections, transport
 * failures, thrown errors) becomes code "ERROR" with its text as the message.
 */
export function toCommandError(reason: unknown): CommandError {
  if (reason instanceof CommandError) return reason;
  if (typeof reason === "object" && reason !== null && typeof (reason as { code?: unknown }).code === "string") {
    const { code, message } = reason as { code: string; message?: unknown };
    return new CommandError(code, typeof message === "string" ? message : textOf(message));
  }
  return new CommandError("ERROR", textOf(reason));
}

/** Whether a failure is the read-only refusal of the European and Japanese releases. */
export function isReadOnlyError(error: unknown): boolean {
  return toCommandError(error).code === "RELEASE_READ_ONLY";
}
