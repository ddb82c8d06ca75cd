import { describe, expect, it } from "vitest";
import type { AgentActivity, AgentsStatus } from "../ipc/agents";
import { connectionLine, parsePort, relayCommand, withActivity } from "./agentSettings";

const line = (id: number): AgentActivity => ({ id, at: 0, client: "Agent", tool: "get_reference", ok: true, summary: "", ms: 1 });
const status = (part: Partial<AgentsStatus>): AgentsStatus => ({
  enabled: false,
  port: 7811,
  allowEdits: true,
  running: false,
  url: null,
  error: null,
  exe: "/opt/tarnwick/tarnwick",
  tools: 58,
  clientIdleMinutes: 5,
  clients: [],
  activity: [],
  ...part,
});

describe("agent settings", () => {
  it("takes ports from 1024 to 65535 only", () => {
    const cases: [string, number | null][] = [["7811", 7811], [" 1024 ", 1024], ["65535", 65535], ["1023", null], ["65536", null], ["78a1", null], ["", null], ["7811.5", null]];
    for (const [text, want] of cases) expect(parsePort(text), text).toBe(want);
  });

  it("puts a new activity line in front and keeps the newest 50", () => {
    let list: AgentActivity[] = [];
    for (let id = 1; id <= 51; id++) list = withActivity(list, line(id));
    expect(list).toHaveLength(50);
    expect(list[0].id).toBe(51);
    expect(list.at(-1)!.id).toBe(2);
    expect(withActivity(list, line(51))).toHaveLength(50);
  });

  it("says where agents connect, or why they can't", () => {
    expect(connectionLine(status({}))).toEqual({ tone: "muted", text: "Agents can't connect while this is off." });
    expect(connectionLine(status({ error: "Port 7811 is in use by another program. Pick another port." })).tone).toBe("error");
    const listening = { running: true, enabled: true, url: "http://127.0.0.1:7811/mcp" };
    expect(connectionLine(status(listening)).text).toBe("Listening on http://127.0.0.1:7811/mcp · 58 tools · No agent active in the last 5 minutes.");
    const client = (name: string) => ({ name, version: "1", protocol: "2025-11-25", lastSeen: 0, calls: 0 });
    expect(connectionLine(status({ ...listening, clients: [client("Claude")] })).text).toBe("Listening on http://127.0.0.1:7811/mcp · 58 tools · Claude active in the last 5 minutes.");
    expect(connectionLine(status({ ...listening, clients: [client("a"), client("b")], clientIdleMinutes: 1 })).text).toBe("Listening on http://127.0.0.1:7811/mcp · 58 tools · 2 agents active in the last minute.");
    expect(relayCommand(status({ exe: "C:\\Program Files\\Tarnwick\\tarnwick.exe", port: 9000 }))).toBe('"C:\\Program Files\\Tarnwick\\tarnwick.exe" --mcp --port 9000');
  });
});
