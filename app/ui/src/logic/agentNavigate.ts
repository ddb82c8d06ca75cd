/** Sent when an agent asks the editor to bring a screen up (show_in_app). */
export const AGENTS_NAVIGATE = "agents://navigate";

/**
 * The page route of an `agents://navigate` payload ({to: "/p/text?pack=7&line=432"}),
 * or null when the payload holds no page route: only the project's pages can be brought up.
 */
export function agentRoute(payload: unknown): string | null {
  if (typeof payload !== "object" || payload === null) return null;
  const to = (payload as { to?: unknown }).to;
  return typeof to === "string" && to.startsWith("/p/") ? to : null;
}
