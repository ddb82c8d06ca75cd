import { useEffect, useState } from "react";
import { invoke } from "../ipc/client";
import { type EnemyFields, type EnemyProfile, type Tables } from "../logic/gameData";
import { hex } from "../logic/hexText";
import { hexRows, rawStatus, rawSubtitle, rawView, type EnemyDetail } from "../logic/rawProfile";

type Reply = { kind: "waiting" } | { kind: "none" } | { kind: "reply"; detail: EnemyDetail };

/** The enemy's profile as bytes: the form's encoding over the stored bytes, with the retail compare. */
export function RawProfile({
  tables,
  enemy,
  form,
  retailEnemy,
  retail,
  edits,
}: {
  tables: Tables;
  enemy: EnemyProfile;
  form: EnemyFields;
  retailEnemy: EnemyProfile;
  retail: EnemyFields;
  edits: Partial<EnemyFields> | undefined;
}) {
  const [reply, setReply] = useState<Reply>({ kind: "waiting" });
  // Asked again whenever the selection or the loaded tables change.
  useEffect(() => {
    let live = true;
    setReply({ kind: "waiting" });
    invoke<EnemyDetail>("data_enemy", { index: enemy.id }).then(
      (detail) => live && setReply({ kind: "reply", detail }),
      () => live && setReply({ kind: "none" }),
    );
    return () => {
      live = false;
    };
  }, [enemy.id, tables]);

  const view = rawView(enemy, form, retailEnemy, retail, edits, reply.kind === "reply" ? reply.detail : null);
  const status = rawStatus(view);
  const base = reply.kind === "reply" ? reply.detail.profile.profOfs : enemy.profOfs;
  const [from, to] = view.highlight ?? [-1, -1];
  return (
    <section className="gd-form gd-raw" aria-label="Raw profile">
      <div className="gd-form-head">
        <h2>Raw profile · enemy/{enemy.id}</h2>
      </div>
      <p className="muted">{rawSubtitle(reply)}</p>
      {status !== null && (
        <p role="status" className={view.mismatch === null ? "muted" : "gd-raw-warning"}>
          {status}
        </p>
      )}
      <pre className="gd-raw-dump mono" aria-label="Profile bytes">
        {hexRows(view.bytes, base).map((row, r) => (
          <div key={row.offset}>
            <span className="muted">{hex(row.offset, 6)}</span>
            {row.bytes.map((b, i) => {
              const at = r * 16 + i;
              const lit = at >= from && at <= to;
              return (
                <span key={i} className={lit ? "gd-raw-lit" : undefined}>
                  {" "}
                  {hex(b, 2)}
                </span>
              );
            })}
          </div>
        ))}
      </pre>
    </section>
  );
}
