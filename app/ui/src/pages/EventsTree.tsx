import { useEffect, useId, useState } from "react";
import type { PackText } from "../logic/eventPacks";
import {
  CONDITIONS,
  LANGUAGE,
  fieldText,
  freeLabel,
  ifNode,
  insertNode,
  isIfCard,
  labelNameProblem,
  moveNode,
  opNode,
  readField,
  removeNode,
  renameLabel,
  replaceNode,
  rowOf,
  type Arg,
  type Lane,
  type ListAddress,
  type OperandKind,
  type TreeNode,
} from "../logic/scriptTree";

const LANE_NAMES: Record<Lane, string> = { then: "then", els: "else" };
const SAY = 0x01;

export interface TreeProps {
  tree: TreeNode[];
  /** A new tree; `shape` is true when statements were added, removed, moved or changed kind. */
  onChange: (tree: TreeNode[], shape: boolean) => void;
  /** A field's text that does not read (null: it reads again). */
  onFieldError: (key: string, error: string | null) => void;
  pool: PackText[];
  readOnly: boolean;
  /** Bumped on every change of shape: the fields start again from the tree. */
  generation: number;
}

/** One operand as a text field: read as the user types, the tree changed only by text that reads. */
function ArgField({ kind, name, value, onChange, onError, readOnly, poolList, pool }: {
  kind: OperandKind;
  name: string;
  value: Arg;
  onChange: (a: Arg) => void;
  onError: (e: string | null) => void;
  readOnly: boolean;
  poolList: string;
  pool: PackText[];
}) {
  const [text, setText] = useState(() => fieldText(kind, value));
  const [error, setError] = useState<string | null>(null);
  const shown = JSON.stringify(value);
  useEffect(() => {
    // A value changed from outside (a put back, a kept draft) replaces text that says something else.
    const read = readField(kind, text);
    if (!("arg" in read) || JSON.stringify(read.arg) !== shown) {
      setText(fieldText(kind, value));
      setError(null);
      onError(null);
    }
    // Only a new value from outside starts the field again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown]);
  const line = value.kind === "pool" ? pool.find((p) => p.offset === value.offset) : undefined;
  const hint =
    kind === "text" ? "A line of the pack as @0x and its offset, or the text of a new line." : kind === "code" ? "A label name, or @0x and a D offset." : kind === "walk" ? "@0x and the offset of the pack's walk data, or a new path: x, h, z, direction." : undefined;
  return (
    <label className={`tree-arg tree-arg-${kind === "text" ? "text" : "num"}`}>
      <span className="tree-arg-name">{name}</span>
      <input
        className={`input mono${error ? " is-invalid" : ""}`}
        value={text}
        readOnly={readOnly}
        list={kind === "text" ? poolList : undefined}
        aria-invalid={error !== null}
        title={error ?? hint}
        aria-description={error ?? hint}
        onChange={(e) => {
          setText(e.target.value);
          const read = readField(kind, e.target.value);
          if ("error" in read) {
            setError(read.error);
            onError(read.error);
          } else {
            setError(null);
            onError(null);
            onChange(read.arg);
          }
        }}
      />
      {kind === "text" && value.kind === "pool" && <span className="tree-arg-line muted">{line ? line.markup : "no line of the pack starts here"}</span>}
      {kind === "text" && value.kind === "text" && <span className="tree-arg-line muted">new line</span>}
      {value.kind === "walk" && value.preview && (
        <span className="tree-arg-line muted">
          from ({value.preview.x}, {value.preview.h}, {value.preview.z}) · {value.preview.words.length} steps
        </span>
      )}
    </label>
  );
}

/** The statement kinds the picker offers: an if block, a label, and every instruction by its mnemonic. */
function KindPicker({ node, onPick, readOnly, label }: { node: TreeNode; onPick: (value: string) => void; readOnly: boolean; label: string }) {
  const value = node.kind === "if" ? "if" : node.kind === "label" ? "label" : `op:${node.op}`;
  return (
    <select className="input tree-kind mono" aria-label={label} value={value} disabled={readOnly} title={readOnly ? "Saving…" : undefined} onChange={(e) => onPick(e.target.value)}>
      <option value="if">if … then … else</option>
      <option value="label">label</option>
      {node.kind === "op" && !rowOf(node.op) && <option value={`op:${node.op}`}>unknown op {node.op}</option>}
      {LANGUAGE.map((r) => (
        <option key={r.op} value={`op:${r.op}`}>
          {r.mnemonic}
        </option>
      ))}
    </select>
  );
}

function StatementList({ address, list, props, poolList, where }: { address: ListAddress; list: TreeNode[]; props: TreeProps; poolList: string; where: string }) {
  const { tree, onChange, onFieldError, pool, readOnly, generation } = props;
  const at = (i: number) => `${address.map(([n, lane]) => `${n}${lane}`).join("/")}/${i}`;
  const swap = (i: number, node: TreeNode) => onChange(replaceNode(tree, address, i, node), true);
  const pick = (i: number, node: TreeNode, value: string) => {
    if (value === "if") swap(i, node.kind === "if" ? node : ifNode(0x0b, tree));
    else if (value === "label") swap(i, { kind: "label", name: freeLabel(tree) });
    else {
      const op = Number(value.slice(3));
      swap(i, opNode(op, tree, node.kind === "op" ? node.args : node.kind === "if" && node.arg ? [node.arg] : []));
    }
  };
  const off = readOnly ? "Saving…" : undefined;
  return (
    <ol className="tree-list">
      {list.map((node, i) => {
        const key = at(i);
        const row = node.kind === "label" ? null : rowOf(node.op);
        return (
          <li key={`${generation}:${i}`} className={`tree-node is-${node.kind}`}>
            <div className="tree-row">
              <KindPicker node={node} readOnly={readOnly} label={`Statement ${i + 1}${where ? ` ${where}` : ""}`} onPick={(v) => pick(i, node, v)} />
              {node.kind === "label" && (
                <LabelField
                  name={node.name}
                  problem={(name) => labelNameProblem(tree, node.name, name)}
                  readOnly={readOnly}
                  onError={(e) => onFieldError(`${key}:name`, e)}
                  onChange={(name) => onChange(renameLabel(tree, address, i, name), false)}
                />
              )}
              {node.kind === "if" && (
                <select className="input mono tree-cond" aria-label="Condition" value={node.op} disabled={readOnly} title={off} onChange={(e) => swap(i, ifNode(Number(e.target.value), tree, node))}>
                  {!isIfCard(node.op) && <option value={node.op}>op {node.op}</option>}
                  {CONDITIONS.map((c) => (
                    <option key={c.op} value={c.op}>
                      {c.word}
                    </option>
                  ))}
                </select>
              )}
              {node.kind === "if" && node.arg && (
                <ArgField
                  kind={row?.operands[0]?.kind ?? "u16"}
                  name={row?.operands[0]?.name ?? "arg"}
                  value={node.arg}
                  readOnly={readOnly}
                  poolList={poolList}
                  pool={pool}
                  onError={(e) => onFieldError(`${key}:0`, e)}
                  onChange={(a) => onChange(replaceNode(tree, address, i, { ...node, arg: a }), false)}
                />
              )}
              {node.kind === "op" &&
                node.args.map((a, k) => (
                  <ArgField
                    key={k}
                    kind={row?.operands[k]?.kind ?? "u16"}
                    name={row?.operands[k]?.name ?? `arg ${k + 1}`}
                    value={a}
                    readOnly={readOnly}
                    poolList={poolList}
                    pool={pool}
                    onError={(e) => onFieldError(`${key}:${k}`, e)}
                    onChange={(v) => onChange(replaceNode(tree, address, i, { ...node, args: node.args.map((old, n) => (n === k ? v : old)) }), false)}
                  />
                ))}
              <span className="tree-tools">
                <button type="button" className="btn btn-ghost tree-tool" aria-label="Move up" disabled={readOnly || i === 0} title={off ?? (i === 0 ? "Already first here." : "Move up")} onClick={() => onChange(moveNode(tree, address, i, -1), true)}>
                  ↑
                </button>
                <button type="button" className="btn btn-ghost tree-tool" aria-label="Move down" disabled={readOnly || i === list.length - 1} title={off ?? (i === list.length - 1 ? "Already last here." : "Move down")} onClick={() => onChange(moveNode(tree, address, i, 1), true)}>
                  ↓
                </button>
                <button type="button" className="btn btn-ghost tree-tool" aria-label="Add a statement below" disabled={readOnly} title={off ?? "Add a statement below"} onClick={() => onChange(insertNode(tree, address, i + 1, opNode(SAY, tree)), true)}>
                  +
                </button>
                <button type="button" className="btn btn-ghost tree-tool" aria-label="Delete" disabled={readOnly} title={off ?? (node.kind === "if" ? "Delete the block with both its lanes" : "Delete")} onClick={() => onChange(removeNode(tree, address, i), true)}>
                  ✕
                </button>
              </span>
            </div>
            {node.kind === "if" &&
              (["then", "els"] as const).map((lane) => (
                <div key={lane} className="tree-lane">
                  <span className="tree-lane-name muted">{LANE_NAMES[lane]}</span>
                  <StatementList address={[...address, [i, lane]]} list={node[lane]} props={props} poolList={poolList} where={`in ${LANE_NAMES[lane]}`} />
                </div>
              ))}
          </li>
        );
      })}
      <li className="tree-add">
        <button type="button" className="btn btn-ghost btn-small" disabled={readOnly} title={off} onClick={() => onChange(insertNode(tree, address, list.length, opNode(SAY, tree)), true)}>
          + Statement{where ? ` ${where}` : ""}
        </button>
      </li>
    </ol>
  );
}

/** A label's name: a name another label has, or one that isn't a name, stays in the field marked; a new name takes the label's jumps with it. */
function LabelField({ name, problem, onChange, onError, readOnly }: { name: string; problem: (n: string) => string | null; onChange: (n: string) => void; onError: (e: string | null) => void; readOnly: boolean }) {
  const [text, setText] = useState(name);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (text !== name) setText(name);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [name]);
  return (
    <label className="tree-arg tree-arg-num">
      <span className="tree-arg-name">name</span>
      <input
        className={`input mono${error ? " is-invalid" : ""}`}
        value={text}
        readOnly={readOnly}
        aria-invalid={error !== null}
        title={error ?? "Letters, digits and _, not starting with a digit."}
        onChange={(e) => {
          setText(e.target.value);
          const why = problem(e.target.value);
          setError(why);
          onError(why);
          if (why === null) onChange(e.target.value);
        }}
      />
    </label>
  );
}

/** The program as a tree of statements: every statement's kind and operands, its place, and the lanes of its if blocks. */
export function ScriptTree(props: TreeProps) {
  const poolList = useId();
  return (
    <div className="events-tree" aria-label="Program tree" role="group">
      <datalist id={poolList}>
        {props.pool.map((p) => (
          <option key={p.offset} value={`@0x${p.offset.toString(16).toUpperCase().padStart(4, "0")}`}>
            {p.markup}
          </option>
        ))}
      </datalist>
      <StatementList address={[]} list={props.tree} props={props} poolList={poolList} where="" />
    </div>
  );
}
