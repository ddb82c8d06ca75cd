import { useCallback, useEffect, useRef, useState } from "react";
import { inprocStateLoad, inprocStateSave, inprocStates } from "../ipc/play";
import type { PlayStatus } from "../logic/play";
import { editableTarget, functionKeySlot, slotLine, slotRefusal, SLOT_COUNT, type StateSlot } from "../logic/playStates";
import { useOpenList } from "../components/Menu";
import { Button } from "../components/ui";
import { notify } from "../stores/notices";
import { inDesktopShell } from "../stores/play";

type Run = (label: string, work: () => Promise<PlayStatus | null>) => Promise<void>;

/** The save-state slots: refreshed when the game starts or stops, saved with Shift+F1–F8 and loaded with F1–F8 while it runs. */
export function useSlots(status: PlayStatus | null, run: Run, isActive: () => boolean = () => document.visibilityState === "visible") {
  const [slots, setSlots] = useState<StateSlot[]>([]);
  const running = status?.running ?? false;
  const refresh = useCallback(() => {
    if (!inDesktopShell) return;
    inprocStates().then(setSlots, () => {});
  }, []);
  useEffect(refresh, [running, refresh]);

  const save = useCallback(
    (n: number) =>
      run(`Save to slot ${n}`, async () => {
        setSlots(await inprocStateSave(n));
        notify({ tone: "success", title: `Saved to slot ${n}`, body: `Shift+F${n} saves here, F${n} loads it.` });
        return null;
      }),
    [run],
  );
  const load = useCallback(
    (n: number) =>
      run(`Load slot ${n}`, async () => {
        const s = await inprocStateLoad(n);
        notify({ tone: "success", title: `Loaded slot ${n}` });
        return s;
      }),
    [run],
  );

  const keys = useRef({ running, save, load, isActive });
  keys.current = { running, save, load, isActive };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const n = functionKeySlot(e.key);
      if (n === null || !keys.current.running || !keys.current.isActive() || editableTarget(e.target)) return;
      e.preventDefault();
      void (e.shiftKey ? keys.current.save(n) : keys.current.load(n));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return { slots, refresh, save, load };
}

/** The "States" button and its panel of eight slots. */
export function StatesPopover({ slots, refresh, save, load, busy }: ReturnType<typeof useSlots> & { busy: string | null }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useOpenList(open, root, ".play-states button:not([disabled])", () => setOpen(false));
  const busyReason = busy ? `Waiting for ${busy} to finish.` : undefined;
  const now = new Date();
  const shown: StateSlot[] = Array.from(
    { length: SLOT_COUNT },
    (_, i) => slots[i] ?? { slot: i + 1, savedAt: null, frame: 0, chunk: null, tag: "", compatible: false, thumb: null },
  );
  return (
    <div className="play-states-root" ref={root}>
      <button
        type="button"
        className="btn btn-secondary"
        aria-haspopup="dialog"
        aria-expanded={open}
        disabled={busy !== null}
        title={busyReason}
        onClick={() => {
          if (!open) refresh();
          setOpen((o) => !o);
        }}
      >
        States
      </button>
      {open && (
        <div className="play-states" role="dialog" aria-label="Save states">
          <div className="play-states-grid">
            {shown.map((s) => {
              const refusal = slotRefusal(s);
              return (
                <div key={s.slot} className="play-slot" aria-label={`Slot ${s.slot}`}>
                  <div className={s.compatible ? "play-slot-thumb" : "play-slot-thumb play-slot-foreign"}>
                    {s.thumb && <img src={s.thumb} alt="" />}
                    <span className="play-slot-key">F{s.slot}</span>
                  </div>
                  <div className="play-slot-name">Slot {s.slot}</div>
                  <div className="play-slot-line">{slotLine(s, now)}</div>
                  {s.savedAt && !s.compatible && <div className="play-slot-line error-text">Made by another build: can't load</div>}
                  <div className="play-slot-actions">
                    <Button onClick={() => void save(s.slot)} disabled={busy !== null} title={busyReason}>
                      Save
                    </Button>
                    <Button onClick={() => void load(s.slot)} disabled={busy !== null || refusal !== null} title={busyReason ?? refusal ?? undefined}>
                      Load
                    </Button>
                  </div>
                </div>
              );
            })}
          </div>
          <p className="play-small">F1–F8 load a slot · Shift+F1–F8 save to it. The memory card isn't part of a state.</p>
        </div>
      )}
    </div>
  );
}
