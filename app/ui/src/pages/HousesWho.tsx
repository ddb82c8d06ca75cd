// The House workbench's character picker: a button showing who is chosen
// and a list of the characters the disc offers, each with its picture drawn
// from its model as it stands in the village (chunk 78) by the pages' one
// renderer, offscreen, once per character for the project and disc.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { moveMenuFocus, useOpenList } from "../components/Menu";
import { render3dActor } from "../ipc/textures";
import { NO_DESKTOP_THUMBNAIL, type Thumbnail, ThumbnailCache } from "../logic/actorThumbnails";
import { releaseSnapshots, snapshotMeshBytes } from "../render3d/snapshot";
import "./HousesWho.css";

/** The village whose textures the pictures are drawn with. */
const THUMBNAIL_CHUNK = 78;
const SIZE = 96;

export interface CharacterChoice {
  pack: number;
  slot: number;
  name: string | null;
  portable: boolean;
}

const NOT_PORTABLE = "Its textures are its own area's: brought into another town's pack, it may draw wrong there.";

const thumbnails = new ThumbnailCache({
  // Posed as the field draws it, so a look the field doesn't draw says so.
  read: (pack, slot) => render3dActor(THUMBNAIL_CHUNK, pack, slot),
  draw: async (bytes) => snapshotMeshBytes(bytes, SIZE),
  idle: releaseSnapshots,
});

/** The character's line in the picker, and with a name its second line. */
function characterLines(c: { pack: number; slot: number; name: string | null }): [string, string | null] {
  return c.name ? [c.name, `actor ${String(c.slot).padStart(2, "0")} · npc/${c.pack}`] : [`npc/${c.pack} · actor ${c.slot}`, null];
}

function useThumbnail(scope: string | null, pack: number, slot: number): Thumbnail | null {
  const known = () => (scope === null ? { url: null, why: NO_DESKTOP_THUMBNAIL } : (thumbnails.peek(scope, pack, slot) ?? null));
  const [shown, setShown] = useState<Thumbnail | null>(known);
  useEffect(() => {
    setShown(known());
    if (scope === null) return;
    let live = true;
    void thumbnails.get(scope, pack, slot).then((t) => live && setShown(t));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, pack, slot]);
  return shown;
}

/** A character's picture; until it is drawn, or when it can't be, a plain box (titled with why). */
function CharacterThumb({ scope, pack, slot }: { scope: string | null; pack: number; slot: number }) {
  const t = useThumbnail(scope, pack, slot);
  if (t?.url) return <img className="house-who-thumb" src={t.url} alt="" data-state="drawn" />;
  return <span className="house-who-thumb is-empty" data-state={t ? "failed" : "waiting"} title={t?.why ?? undefined} aria-hidden="true" />;
}

/**
 * Chooses a character: `who` (listed first when the disc doesn't offer it)
 * or one of `characters`; pictures are drawn for the project and disc of
 * `scope` (none without one).
 */
export function CharacterPicker({ label, who, characters, scope, onPick }: { label: string; who: { pack: number; slot: number }; characters: readonly CharacterChoice[]; scope: string | null; onPick: (c: CharacterChoice) => void }) {
  const list = characters.some((c) => c.pack === who.pack && c.slot === who.slot) ? characters : [{ pack: who.pack, slot: who.slot, name: null, portable: true }, ...characters];
  const chosen = list.find((c) => c.pack === who.pack && c.slot === who.slot)!;
  const [open, setOpen] = useState(false);
  const [upward, setUpward] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  useOpenList(open, root, '[role="option"][aria-selected="true"]', () => setOpen(false));
  useLayoutEffect(() => {
    if (!open) return setUpward(false);
    // Near the bottom of the window the list opens upwards, when it fits there.
    const rect = popup.current?.getBoundingClientRect();
    const top = root.current?.getBoundingClientRect().top ?? 0;
    if (rect && rect.bottom > window.innerHeight - 8 && top - 4 - rect.height > 8) setUpward(true);
  }, [open]);
  const [line, second] = characterLines(chosen);
  return (
    <div className="house-who" ref={root}>
      <button type="button" className="house-who-button" aria-label={label} aria-haspopup="listbox" aria-expanded={open} title={chosen.portable ? `${line}${second ? ` · ${second}` : ""}` : NOT_PORTABLE} onClick={() => setOpen((o) => !o)}>
        <CharacterThumb key={`${chosen.pack}/${chosen.slot}`} scope={scope} pack={chosen.pack} slot={chosen.slot} />
        <span className="house-who-text">
          <span>{line}</span>
          {second && <span className="muted">{second}</span>}
        </span>
        <span aria-hidden="true">▾</span>
      </button>
      {!chosen.portable && <p className="muted house-who-note">{NOT_PORTABLE}</p>}
      {open && (
        <div ref={popup} className={upward ? "house-who-list is-up" : "house-who-list"} role="listbox" aria-label={label} onKeyDown={(e) => moveMenuFocus(e, popup.current, '[role="option"]')}>
          {list.map((c) => {
            const [a, b] = characterLines(c);
            const on = c.pack === chosen.pack && c.slot === chosen.slot;
            return (
              <button
                key={`${c.pack}/${c.slot}`}
                type="button"
                role="option"
                aria-selected={on}
                aria-label={b ? `${a} · ${b}` : a}
                className={on ? "house-who-option is-active" : "house-who-option"}
                title={c.portable ? undefined : NOT_PORTABLE}
                onClick={() => {
                  setOpen(false);
                  root.current?.querySelector<HTMLElement>("button")?.focus();
                  if (!on) onPick(c);
                }}
              >
                <CharacterThumb scope={scope} pack={c.pack} slot={c.slot} />
                <span className="house-who-text">
                  <span>{a}</span>
                  {b && <span className="muted">{b}</span>}
                </span>
                {!c.portable && (
                  <span className="house-who-mark" aria-hidden="true">
                    !
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
