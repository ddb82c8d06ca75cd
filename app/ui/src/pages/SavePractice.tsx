// The "Practice save" dialog of the Save editor: recipes composed onto a
// template for a free block. It shows what would be made and writes no card.

import { useState } from "react";
import { Dialog } from "../components/Dialog";
import { Button, Switch } from "../components/ui";
import { notify } from "../stores/notices";

const TEMPLATES = ["KNIGHT00 · Knight Lv 1 · Departure", "New game · Knight Lv 1"];

const RECIPES: readonly { label: string; detail: string; on: boolean }[] = [
  { label: "Chapter start", detail: "", on: false },
  { label: "Party level 20", detail: "", on: true },
  { label: "Equipment set", detail: "Short Sword · Leather Armor · Wooden Helmet · Wood Shield", on: false },
  { label: "All toys", detail: "game mask FFFFFFFF / 7FFFFFEF / 77", on: true },
  { label: "Rubies 50,000", detail: "+0x4C", on: true },
  { label: "Warp to chunk/39", detail: "map + x/h/z from the World viewer", on: false },
];

export function PracticeSaveDialog({ block, onClose }: { block: number; onClose: () => void }) {
  const [template, setTemplate] = useState(TEMPLATES[0]);
  const [on, setOn] = useState(() => RECIPES.map((r) => r.on));
  const create = () => {
    onClose();
    notify({ tone: "info", title: `Practice save → block ${block} (KNIGHT01)`, body: "Preview only: the browser build doesn’t write cards." });
  };
  return (
    <Dialog
      title="Practice save"
      description={`Compose recipes onto a template. The result goes to free block ${block}; the field diff shows before anything is written.`}
      width={480}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!on.some(Boolean)} title={on.some(Boolean) ? undefined : "Switch on a recipe first."} onClick={create}>
            Create in block {block}
          </Button>
        </>
      }
    >
      <label className="saves-practice-template">
        Template{" "}
        <select className="input" value={template} onChange={(e) => setTemplate(e.target.value)}>
          {TEMPLATES.map((t) => (
            <option key={t}>{t}</option>
          ))}
        </select>
      </label>
      <ul className="saves-practice-recipes">
        {RECIPES.map((r, i) => (
          <li key={r.label}>
            <Switch checked={on[i]} label={r.label} onChange={(next) => setOn((was) => was.map((v, j) => (j === i ? next : v)))} />
            {r.detail && <span className="muted mono">{r.detail}</span>}
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
