// Settings › AI agents (`/settings#agents`): the local server agents reach
// the open project through, whether they may change it, where they connect
// and what they did.

import { useEffect, useState } from "react";
import { Button } from "../components/ui";
import { AGENTS_ACTIVITY, agentsClearActivity, agentsConfigure, agentsStatus, type AgentActivity, type AgentSettings, type AgentsStatus } from "../ipc/agents";
import { listen } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { activityTime, connectionLine, parsePort, PORT_RANGE, relayCommand, withActivity } from "../logic/agentSettings";
import { notify } from "../stores/notices";
import { SettingsSwitch } from "./SettingsAppearance";

function ActivityLine({ line }: { line: AgentActivity }) {
  return (
    <li className="agents-activity-line">
      <span className="muted mono">{activityTime(line.at)}</span>
      <span className={line.ok ? "agents-ok" : "agents-failed"} aria-label={line.ok ? "succeeded" : "failed"}>
        {line.ok ? "✓" : "✕"}
      </span>
      <span className="agents-activity-text" title={line.summary}>
        <span className="mono">{line.tool}</span> <span className="muted">· {line.client}</span>
        {line.summary && <span className="muted"> · {line.summary}</span>}
      </span>
      <span className="muted mono">{line.ms} ms</span>
    </li>
  );
}

/** The AI agents section. */
export function AgentsSection() {
  const [status, setStatus] = useState<AgentsStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [portText, setPortText] = useState("");

  useEffect(() => {
    let live = true;
    agentsStatus().then(
      (s) => {
        if (!live) return;
        setStatus(s);
        setPortText(String(s.port));
      },
      (e) => live && setFailure(toCommandError(e).message),
    );
    // Each call an agent makes comes as one line; the list keeps the newest 50.
    const stop = listen<AgentActivity>(AGENTS_ACTIVITY, (line) => setStatus((s) => (s ? { ...s, activity: withActivity(s.activity, line) } : s)));
    return () => {
      live = false;
      stop();
    };
  }, []);

  const configure = async (next: AgentSettings) => {
    setBusy(true);
    try {
      const s = await agentsConfigure(next);
      setStatus(s);
      setPortText(String(s.port));
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: "Couldn’t save the agent settings", body: err.message, detail: err.code });
    }
    setBusy(false);
  };
  const current = (): AgentSettings | null => (status ? { enabled: status.enabled, port: status.port, allowEdits: status.allowEdits } : null);
  const change = (part: Partial<AgentSettings>) => {
    const now = current();
    if (now) void configure({ ...now, ...part });
  };

  const typedPort = parsePort(portText);
  const portChanged = status !== null && typedPort !== null && typedPort !== status.port;
  const applyPort = () => {
    if (portChanged) change({ port: typedPort });
  };
  const waiting = status === null ? (failure ?? "Reading the agent server…") : null;
  const line = status ? connectionLine(status) : { tone: failure ? "error" : "muted", text: waiting ?? "" };

  return (
    <section className="card settings-section" id="agents" aria-label="AI agents">
      <h2 className="section-title">AI agents</h2>
      <p className="muted">AI agents on this computer can read and edit the open project through a local server that only this computer can reach.</p>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Allow agents to connect</div>
          <div className="muted">Run the server on 127.0.0.1 while Tarnwick is open</div>
        </div>
        <SettingsSwitch label="Allow agents to connect" checked={status?.enabled ?? false} disabled={!status || busy} onChange={(on) => change({ enabled: on })} />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Port</div>
          <div className={portText !== "" && typedPort === null ? "error-text" : "muted"}>{portText !== "" && typedPort === null ? PORT_RANGE : "The server moves to a new port at once"}</div>
        </div>
        <input
          className="input mono agents-port"
          inputMode="numeric"
          aria-label="Port"
          value={portText}
          disabled={!status || busy}
          onChange={(e) => setPortText(e.target.value)}
          onBlur={applyPort}
          onKeyDown={(e) => {
            if (e.key === "Enter") applyPort();
            else if (e.key === "Escape" && status) {
              e.stopPropagation();
              setPortText(String(status.port));
            }
          }}
        />
        <Button disabled={!portChanged || busy} title={portChanged ? undefined : typedPort === null ? PORT_RANGE : "Type another port first."} onClick={applyPort}>
          Use port
        </Button>
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Let agents change the project</div>
          <div className="muted">Off: agents can still read the project, and every edit they try is refused</div>
        </div>
        <SettingsSwitch label="Let agents change the project" checked={status?.allowEdits ?? true} disabled={!status || busy} onChange={(on) => change({ allowEdits: on })} />
      </div>
      <div className="settings-row agents-connection">
        <div className="settings-row-text">
          <div className="settings-row-label">Connection</div>
          <div className={line.tone === "error" ? "error-text" : "muted"} role="status" aria-label="Connection">
            {line.text}
          </div>
          {status?.running && (
            <div className="muted agents-relay">
              Agents that speak over standard input start <code className="mono">{relayCommand(status)}</code>
            </div>
          )}
        </div>
      </div>
      <div className="settings-row agents-activity">
        <div className="settings-row-text">
          <div className="agents-activity-head">
            <div className="settings-row-label">Activity</div>
            <span className="spacer" />
            <Button variant="ghost" disabled={!status || status.activity.length === 0} title={status && status.activity.length === 0 ? "There’s no activity to clear." : undefined} onClick={() => void agentsClearActivity().then(() => setStatus((s) => (s ? { ...s, activity: [] } : s)), () => {})}>
              Clear
            </Button>
          </div>
          {status && status.activity.length === 0 ? (
            <div className="muted">No agent has called a tool since Tarnwick opened.</div>
          ) : (
            <ol className="agents-activity-list" aria-label="Agent activity">
              {status?.activity.map((l) => <ActivityLine key={l.id} line={l} />)}
            </ol>
          )}
        </div>
      </div>
    </section>
  );
}
