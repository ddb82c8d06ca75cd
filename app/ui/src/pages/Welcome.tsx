import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { checkPaths, lastComponent, pathsFromUriList, type PathCheck } from "../logic/paths";
import { pickDiscImage } from "../logic/pick";
import { isOpenShortcut, openShortcut } from "../platform";
import { goBack, href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { DiscIcon, BoltIcon, InfoIcon, LayersIcon, ShieldIcon } from "../components/Icons";
import { PathPrompt } from "../components/PathPrompt";
import { Button, Kbd } from "../components/ui";
import { useEscapeBack } from "./useEscapeBack";

const IDLE_HINT = "BIN/CUE or raw 2352-byte image · .iso opens read-only";

type Drag = { kind: "none" } | { kind: "ok"; name: string | null } | { kind: "refused"; reason: string };

/** Judges a drag while it is over the window; browsers hide the file names until the drop. */
function judgeDrag(dt: DataTransfer): Drag {
  const files = [...dt.items].filter((i) => i.kind === "file");
  const names = [...dt.files].map((f) => f.name);
  if (names.length === files.length && names.length > 0) {
    const check = checkPaths(names);
    return check.ok ? { kind: "ok", name: lastComponent(check.path) } : { kind: "refused", reason: check.reason };
  }
  const check = checkPaths(files.map(() => "image.bin"));
  return check.ok ? { kind: "ok", name: null } : { kind: "refused", reason: check.reason };
}

function droppedPaths(dt: DataTransfer): string[] {
  const fromUris = pathsFromUriList(dt.getData("text/uri-list"));
  if (fromUris.length) return fromUris;
  // Shells that expose the file's path give it as `path`; a plain browser only has the name.
  return [...dt.files].map((f) => (f as File & { path?: string }).path || f.name);
}

function Card({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section className="card feature">
      <span className="feature-icon">{icon}</span>
      <h3>{title}</h3>
      <p>{children}</p>
    </section>
  );
}

export function Welcome() {
  const route = useRoute();
  // Reached by "New from disc…" (not at start-up): a way back, by the button and by Esc.
  const canGoBack = route.state.idx > 0;
  useEscapeBack(route.path, "/home", canGoBack);
  const [drag, setDrag] = useState<Drag>({ kind: "none" });
  const [refusal, setRefusal] = useState<string | null>(null);
  const [typing, setTyping] = useState(false);
  const depth = useRef(0);

  const accept = useCallback((check: PathCheck) => {
    if (check.ok) {
      setRefusal(null);
      navigate(href("/open", { path: check.path }));
    } else {
      setRefusal(check.reason);
    }
  }, []);

  const openPicker = useCallback(async () => {
    const result = await pickDiscImage();
    if (result.kind === "picked") accept(checkPaths(result.paths));
    else if (result.kind === "typeInstead") setTyping(true);
    else if (result.kind === "failed") setRefusal(result.message);
  }, [accept]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isOpenShortcut(e)) {
        e.preventDefault();
        void openPicker();
      }
    };
    const hasFiles = (e: DragEvent) => Boolean(e.dataTransfer && [...e.dataTransfer.types].includes("Files"));
    const onEnter = (e: DragEvent) => {
      if (!hasFiles(e)) return;
      depth.current += 1;
      setDrag(judgeDrag(e.dataTransfer!));
    };
    const onOver = (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      const judged = judgeDrag(e.dataTransfer!);
      e.dataTransfer!.dropEffect = judged.kind === "ok" ? "copy" : "none";
    };
    const onLeave = (e: DragEvent) => {
      if (!hasFiles(e)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setDrag({ kind: "none" });
    };
    const onDrop = (e: DragEvent) => {
      if (!e.dataTransfer) return;
      e.preventDefault();
      depth.current = 0;
      setDrag({ kind: "none" });
      accept(checkPaths(droppedPaths(e.dataTransfer)));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("dragenter", onEnter);
    window.addEventListener("dragover", onOver);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("dragenter", onEnter);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("drop", onDrop);
    };
  }, [accept, openPicker]);

  const heading = drag.kind === "ok" ? "Drop to open" : drag.kind === "refused" ? "Can't open this" : "No disc open";
  const hint =
    drag.kind === "ok" ? (drag.name ?? IDLE_HINT) : drag.kind === "refused" ? drag.reason : IDLE_HINT;

  return (
    <main className="page">
      <div className="welcome">
        {canGoBack && (
          <div className="welcome-back">
            <Button title="Back to the page you came from (Esc)" onClick={() => goBack("/home")}>
              ‹ Back
            </Button>
          </div>
        )}
        <section className={`dropzone dropzone-${drag.kind}`} aria-live="polite">
          <span className="dropzone-icon">
            <DiscIcon size={40} strokeWidth={1.5} />
          </span>
          <h1>{heading}</h1>
          <p className="dropzone-text">Drop a disc image anywhere in this window, or open one to start unpacking.</p>
          <div className="dropzone-actions">
            <Button variant="primary" onClick={() => void openPicker()}>
              Open disc image <Kbd>{openShortcut}</Kbd>
            </Button>
            <Button
              variant="secondary"
              onClick={() =>
                notify({
                  tone: "info",
                  title: "How to dump your disc",
                  body: "Rip the game with a drive that reads raw 2352-byte sectors and save it as BIN/CUE. The full guide lives in Help & docs.",
                  duration: 12000,
                })
              }
            >
              <InfoIcon size={15} /> How to dump your disc
            </Button>
          </div>
          <p className={`dropzone-hint${drag.kind === "refused" ? " is-refused" : ""}`}>{hint}</p>
        </section>

        {typing && (
          <div className="card">
            <PathPrompt
              label="Type the path of a disc image"
              placeholder="/path/to/Guardian's Crusade (USA).cue"
              onCancel={() => setTyping(false)}
              onSubmit={(path) => {
                setTyping(false);
                accept(checkPaths([path]));
              }}
            />
          </div>
        )}

        {refusal && (
          <div className="refusal" role="alert">
            <strong>Can't open this image.</strong> {refusal}
          </div>
        )}

        <div className="features">
          <Card icon={<ShieldIcon size={18} />} title="Bring your own dump">
            Guardian's Crusade (USA), SLUS-00811. Tarnwick checks the image before it opens.
          </Card>
          <Card icon={<LayersIcon size={18} />} title="Your original stays untouched">
            Edits live in the project folder and are only written when you build a new image.
          </Card>
          <Card icon={<BoltIcon size={18} />} title="Indexed once, then instant">
            The first open reads the hidden file table and every archive, then caches it.
          </Card>
        </div>
      </div>
    </main>
  );
}
