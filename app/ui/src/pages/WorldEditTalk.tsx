// The actor inspector's "Talk triggers" section: the talk records that wake
// the actor, whether they move with it, a warning with "Move them here" when
// the actor stands away from records still at its retail spot, and a row per
// record that selects it.

import { Button } from "../components/ui";
import type { XZ } from "../logic/editLog";
import { talkLine, type TalkTriggers, talkWarning } from "../logic/worldEditTalk";
import { gateText } from "../logic/worldEditTriggers";
import { signed, type TriggerItem } from "../logic/worldEdit";

export function TalkSection({
  talk,
  name,
  reference,
  follow,
  readOnly,
  at,
  onBring,
  onSelect,
}: {
  talk: TalkTriggers;
  name: string;
  reference: XZ;
  follow: boolean;
  readOnly: boolean;
  at: (t: TriggerItem) => XZ;
  onBring: () => void;
  onSelect: (at: number) => void;
}) {
  const warning = talkWarning(talk, name, reference);
  const rows = [...talk.near, ...talk.far];
  return (
    <section className="we-talk" aria-label="Talk triggers">
      <h4>Talk triggers</h4>
      <p className="muted">{talkLine(talk, name, follow)}</p>
      {warning && (
        <div className="we-talk-warning" role="alert">
          <p>{warning.text}</p>
          <Button disabled={readOnly} title={readOnly ? "The project is read-only" : undefined} onClick={onBring}>
            {warning.button}
          </Button>
        </div>
      )}
      <ul className="we-talk-rows">
        {rows.map((t) => {
          const p = at(t);
          return (
            <li key={t.at}>
              <button type="button" className="we-talk-row" onClick={() => onSelect(t.at)}>
                <span className={`we-dot ${talk.near.includes(t) ? "tone-warning" : "tone-neutral"}`} aria-hidden="true" />
                <span className="mono">
                  x {signed(p.x)} · z {signed(p.z)}
                </span>
                <span className="muted">{t.active ? "fires now" : gateText(t.flag)}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
