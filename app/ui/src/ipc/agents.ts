import { invoke } from "./client";

// The local agent server as the Settings page sees it.

/** The `agents` section of the editor's settings. */
export interface AgentSettings {
  enabled: boolean;
  port: number;
  allowEdits: boolean;
}

export interface AgentClient {
  name: string;
  version: string;
  protocol: string;
  lastSeen: number;
  calls: number;
}

/** One line of the activity log: one tool call by an agent. */
export interface AgentActivity {
  id: number;
  at: number;
  client: string;
  tool: string;
  ok: boolean;
  summary: string;
  ms: number;
}

export interface AgentsStatus {
  enabled: boolean;
  port: number;
  allowEdits: boolean;
  running: boolean;
  url: string | null;
  error: string | null;
  exe: string;
  tools: number;
  /** Minutes without a call after which a client that never ended its session stops counting. */
  clientIdleMinutes: number;
  /** The live sessions: those ended with DELETE or idle past clientIdleMinutes are left out. */
  clients: AgentClient[];
  activity: AgentActivity[];
}

/** The event of each logged call; its payload is the new line. */
export const AGENTS_ACTIVITY = "agents://activity";
/** The log holds the newest 50 calls; the page keeps as many. */
export const ACTIVITY_LINES = 50;

export const agentsStatus = () => invoke<AgentsStatus>("agents_status");
/** Saves the section and starts, stops or moves the server to match; answers the new status. */
export const agentsConfigure = (agents: AgentSettings) => invoke<AgentsStatus>("agents_configure", { agents });
export const agentsClearActivity = () => invoke<null>("agents_clear_activity");
