import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { shell } from "../ipc/shell";
import { closeWhenSaved, setUnsavedPrompt, windowCloser } from "../stores/closeGuard";
import { Dialog } from "./Dialog";
import { EmuIndicator } from "./EmuIndicator";
import { Button } from "./ui";
import { CloseIcon, MaximiseIcon, MinimiseIcon, RestoreIcon } from "./Icons";
import { TitleBarSettings, TitleBarUpdate } from "./TitleBarUpdate";

const ignore = () => {};

/**
 * The main window has no system title bar, so the pages draw one: a drag
 * region with the product name and the Minimise, Maximise/Restore and Close buttons.
 */
export function TitleBar() {
  const [maximized, setMaximized] = useState(false);
  const [unsaved, setUnsaved] = useState(false);
  const [closing, setClosing] = useState(false);
  // Close (and the window manager's close) waits for the pages' waiting
  // saves; when one fails the user chooses.
  useEffect(() => setUnsavedPrompt(() => setUnsaved(true)), []);
  const close = () => {
    if (closing) return;
    setClosing(true);
    closeWhenSaved(windowCloser(shell)).then(
      () => setClosing(false),
      () => setClosing(false),
    );
  };

  const refresh = useCallback(() => {
    shell.isMaximized().then((m) => setMaximized(Boolean(m)), ignore);
  }, []);

  useEffect(() => {
    refresh();
    window.addEventListener("resize", refresh);
    return () => window.removeEventListener("resize", refresh);
  }, [refresh]);

  const toggle = () => {
    shell.toggleMaximize().then(refresh, ignore);
  };

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || e.detail > 1) return;
    if ((e.target as HTMLElement).closest("button, .titlebar-pop")) return;
    shell.startDrag().catch(ignore);
  };

  const onDoubleClick = (e: MouseEvent) => {
    if ((e.target as HTMLElement).closest("button, .titlebar-pop")) return;
    toggle();
  };

  return (
    <header className="titlebar" data-tw-drag-region onMouseDown={onMouseDown} onDoubleClick={onDoubleClick}>
      <div className="titlebar-brand" data-tw-drag-region>
        <img src="./logo.svg" alt="" width={16} height={16} draggable={false} />
        <span>Tarnwick</span>
      </div>
      <div className="titlebar-buttons">
        <EmuIndicator />
        <TitleBarUpdate />
        <TitleBarSettings />
        <button type="button" className="titlebar-btn" title="Minimise" aria-label="Minimise" onClick={() => shell.minimize().catch(ignore)}>
          <MinimiseIcon size={16} />
        </button>
        <button
          type="button"
          className="titlebar-btn"
          title={maximized ? "Restore" : "Maximise"}
          aria-label={maximized ? "Restore" : "Maximise"}
          onClick={toggle}
        >
          {maximized ? <RestoreIcon size={16} /> : <MaximiseIcon size={16} />}
        </button>
        <button type="button" className="titlebar-btn titlebar-close" title="Close" aria-label="Close" disabled={closing} onClick={close}>
          <CloseIcon size={16} />
        </button>
      </div>
      {unsaved && (
        <Dialog
          title="Some edits aren't saved"
          description="The page couldn't save its latest edits. Closing now loses them."
          onClose={() => setUnsaved(false)}
          footer={
            <>
              <Button onClick={() => setUnsaved(false)}>Stay</Button>
              <Button variant="danger" onClick={() => shell.close().catch(ignore)}>
                Close anyway
              </Button>
            </>
          }
        />
      )}
    </header>
  );
}
