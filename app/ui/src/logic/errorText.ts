/**
 * Back-end sentences start lower-case and carry no full stop; the pages show
 * them with a capital first letter and a full stop unless they already end in
 * ".", "!" or "?".
 */
export function sentence(message: string): string {
  if (message.length === 0) return message;
  return withStop(message.charAt(0).toUpperCase() + message.slice(1));
}

/** The text with a full stop unless it already ends in ".", "!" or "?". */
export function withStop(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`;
}
