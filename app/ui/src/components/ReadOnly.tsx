import {
  cloneElement,
  createContext,
  isValidElement,
  useContext,
  useEffect,
  useRef,
  useState,
  type ReactElement,
  type ReactNode,
} from "react";
import type { ReleaseFacts } from "../data/releases";
import { discSummary } from "../ipc/commands";
import { READ_ONLY_REASON, readOnlyText, workRelease } from "../logic/readOnly";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { LockIcon } from "./Icons";

/**
 * The release of the current work and whether it is read-only. The open disc's
 * release is fetched again whenever the current project changes; an answer that
 * arrives after a newer request is dropped.
 */
export function useReadOnly(): { readOnly: boolean; release: ReleaseFacts | null } {
  const { current } = useStore(projectsStore);
  const [discRelease, setDiscRelease] = useState<string | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    const ask = ++latest.current;
    discSummary().then(
      (s) => {
        if (ask === latest.current) setDiscRelease(s?.release.id ?? null);
      },
      () => {
        if (ask === latest.current) setDiscRelease(null);
      },
    );
  }, [current]);

  const release = workRelease(current?.disc.serial, discRelease);
  return { readOnly: release !== null && !release.editable, release };
}

/** The note with a lock shown by editing pages on a read-only release. */
export function ReadOnlyNotice({ release, sentence }: { release: ReleaseFacts; sentence?: string }) {
  const { title, body } = readOnlyText(release, sentence);
  return (
    <div className="readonly-note" role="note">
      <LockIcon size={16} />
      <div>
        <strong>{title}</strong> {body}
      </div>
    </div>
  );
}

const GuardContext = createContext(false);

/**
 * Shows the read-only notice when the work's release is not editable, and makes
 * every `Guarded` control inside it disabled with the reason as its tooltip.
 */
export function ReadOnlyGuard({ sentence, children }: { sentence?: string; children: ReactNode }) {
  const { readOnly, release } = useReadOnly();
  return (
    <GuardContext.Provider value={readOnly}>
      {readOnly && release && <ReadOnlyNotice release={release} sentence={sentence} />}
      {children}
    </GuardContext.Provider>
  );
}

/** Wraps a control that would edit. */
export function Guarded({ children }: { children: ReactElement<{ disabled?: boolean }> }) {
  const readOnly = useContext(GuardContext);
  if (!readOnly || !isValidElement(children)) return children;
  // A disabled control gets no pointer events, so the tooltip sits on a wrapper.
  return (
    <span className="guarded" title={READ_ONLY_REASON}>
      {cloneElement(children, { disabled: true })}
    </span>
  );
}
