// What the Game Data page hands each of its tabs, and the pieces every tab
// shows beside a record: the refused-draft line and the story strip.

import { Button } from "../components/ui";
import type { Edit, Tables } from "../logic/gameData";
import { pageToken } from "../platform";
import { StoryUsesPanel } from "./StoryUses";

/** What a tab gets for one record. */
export interface RecordHandle {
  value: Edit | null;
  retail: Edit | null;
  edited: boolean;
  pending: boolean;
  refused: string | null;
  /** `typing`: joins the last undo step when it was this record's. */
  set: (next: Edit, typing?: boolean) => void;
  revert: () => void;
  /** Back to the project's record: the draft is dropped. */
  discard: () => void;
}

export interface TabContext {
  view: Tables;
  project: Tables;
  retail: Tables;
  /** Every record with a draft, as the page shows it. */
  wanted: ReadonlyMap<string, Edit>;
  readOnly: boolean;
  handle: (key: string) => RecordHandle;
  query: URLSearchParams;
}

/** A record the editor refused: its draft stays, marked, with a way back to the project's value. */
export function Refused({ message, onRevert }: { message: string; onRevert: () => void }) {
  return (
    <div className="gd-refused" role="alert">
      <strong>Not saved</strong> · {message} <Button onClick={onRevert}>Revert</Button>
    </div>
  );
}

/**
 * The story pages that use the record's item, shop or battle. The story is
 * built by the editor, so the browser preview shows none.
 */
export function StoryStrip({ kind, value }: { kind: "item" | "shop" | "battle"; value: number }) {
  if (!pageToken) return null;
  return <StoryUsesPanel useKey={{ kind, value }} />;
}
