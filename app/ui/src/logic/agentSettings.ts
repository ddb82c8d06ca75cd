import { ACTIVITY_LINES, type AgentActivity, type AgentsStatus } from "../ipc/agents";

export const PORT_MIN = 1024;
export const PORT_MAX = 65535;
export const PORT_RANGE = `Pick a port from ${PORT_MIN} to ${PORT_MAX}.`;

/** The typed port, or null when it isn't a whole number the page offers. */
export function parsePort(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return null;
  const n = Number(t);
  return n >= PORT_MIN && n <= PORT_MAX ? n : null;
}

/** A new line goes in front; the list keeps the newest 50, like the editor's log. */
export function withActivity(list: readonly AgentActivity[], line: AgentActivity): AgentActivity[] {
  return [line, ...list.filter((l) => l.id !== line.id)].slice(0, ACTIVITY_LINES);
}

/** Quotes a program path for a command line when it holds a space or a quote. */
function quoted(path: string): string {
  return /[\s"']/.test(path) ? `"${path.replace(/"/g, '\\"')}"` : path;
}

/** The command line that relays an agent speaking over standard input and output to the server. */
export function relayCommand(status: Pick<AgentsStatus, "exe" | "port">): string {
  return `${quoted(status.exe || "tarnwick")} --mcp --port ${status.port}`;
}

/** The one line under the switches: where agents connect, or why they can't. */
export function connectionLine(status: AgentsStatus): { tone: "muted" | "error"; text: string } {
  if (status.error) return { tone: "error", text: status.error };
  if (!status.running) return { tone: "muted", text: "Agents can't connect while this is off." };
  const n = status.clients.length;
  const who = n === 0 ? "No agent" : n === 1 ? status.clients[0].name : `${n} agents`;
  const minutes = status.clientIdleMinutes === 1 ? "minute" : `${status.clientIdleMinutes} minutes`;
  return { tone: "muted", text: `Listening on ${status.url} · ${status.tools} tools · ${who} active in the last ${minutes}.` };
}

/** "14:03:22" in the local time zone. */
export function activityTime(at: number): string {
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}
