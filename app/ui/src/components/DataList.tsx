import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { layoutKey, MIN_COLUMN_WIDTH, nextSort, readLayout, sortRows, writeLayout, type ListLayout, type SortKey } from "../logic/listTable";
import { rowAfterKey, rowWindow, scrollFor } from "../logic/virtualRows";
import { fitByRank } from "../logic/columns";
import { startColumnResize } from "./columnResize";
import "./fields.css";

export interface ListColumn<T> {
  id: string;
  label: string;
  /** Starting width in pixels; the last column takes what is left. */
  width: number;
  /** Left out, lowest first, when the list is narrower than its columns; a column without it always shows. */
  drop?: number;
  sortKey?: (row: T) => SortKey;
  cell: (row: T) => ReactNode;
}

/** The least the last column keeps when the others take the whole width: a number or a chip still shows. */
const LAST_COLUMN_ROOM = 72;

function savedLayout(id: string): ListLayout {
  try {
    return readLayout(window.localStorage.getItem(layoutKey(id)));
  } catch {
    return { w: {} };
  }
}

function keepLayout(id: string, layout: ListLayout): void {
  try {
    window.localStorage.setItem(layoutKey(id), writeLayout(layout));
  } catch {
    // A storage that can't be written keeps the layout for this visit only.
  }
}

/**
 * A long list that draws only the rows in view: sortable columns (a header
 * click cycles ascending, descending, unsorted), resizable by their right
 * edge, both remembered per list id; arrows, Page Up/Down, Home and End move
 * the selection, which is kept in view.
 */
export function DataList<T>({
  id,
  label,
  columns: allColumns,
  rows,
  rowKey,
  selected,
  onSelect,
  empty = "Nothing to show.",
  rowHeight = 26,
  centreSelected = 0,
}: {
  id: string;
  label: string;
  columns: readonly ListColumn<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string;
  selected: string | null;
  onSelect: (row: T) => void;
  empty?: string;
  rowHeight?: number;
  /** Changing this number scrolls the selected row to the middle. */
  centreSelected?: number;
}) {
  const [layout, setLayout] = useState<ListLayout>(() => savedLayout(id));
  const body = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 480 });
  const [room, setRoom] = useState<number | null>(null);
  const columns = useMemo(() => {
    if (room === null) return allColumns;
    const shown = fitByRank(allColumns.map((c) => ({ id: c.id, width: layout.w[c.id] ?? c.width, drop: c.drop })), room);
    return allColumns.filter((c) => shown.has(c.id));
  }, [allColumns, layout.w, room]);
  const sorted = useMemo(() => {
    // A column left out for room keeps sorting the list.
    const col = layout.s ? allColumns.find((c) => c.id === layout.s!.id) : undefined;
    return col?.sortKey && layout.s ? sortRows(rows, col.sortKey, layout.s.dir) : [...rows];
  }, [rows, allColumns, layout.s]);
  const index = selected === null ? -1 : sorted.findIndex((r) => rowKey(r) === selected);
  const win = rowWindow(sorted.length, rowHeight, view.top, view.height);
  // Each column at its width when the list has room, narrower (down to the least) when it has not;
  // the last takes what is left, and keeps room for a short value even when nothing is left.
  const template = columns
    .map((c, i) => {
      const w = layout.w[c.id] ?? c.width;
      return i === columns.length - 1 ? `minmax(${Math.max(MIN_COLUMN_WIDTH, Math.min(w, LAST_COLUMN_ROOM))}px, 1fr)` : `minmax(${Math.min(w, MIN_COLUMN_WIDTH)}px, ${w}px)`;
    })
    .join(" ");

  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    const measure = () => {
      setView({ top: el.scrollTop, height: el.clientHeight || 480 });
      if (el.clientWidth > 0) setRoom(el.clientWidth);
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const reveal = (i: number, middle: boolean) => {
    const el = body.current;
    if (!el || i < 0) return;
    const top = scrollFor(i, rowHeight, el.scrollTop, el.clientHeight, middle);
    if (top !== el.scrollTop) el.scrollTop = top;
  };
  useEffect(() => reveal(index, false), [index]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (centreSelected) reveal(index, true);
  }, [centreSelected]); // eslint-disable-line react-hooks/exhaustive-deps

  const save = (next: ListLayout) => {
    setLayout(next);
    keepLayout(id, next);
  };

  return (
    <div className="data-list">
      <div className="data-list-head" style={{ gridTemplateColumns: template }} role="row">
        {columns.map((c) => (
          <div
            key={c.id}
            role="columnheader"
            aria-sort={layout.s?.id === c.id ? (layout.s.dir === "asc" ? "ascending" : "descending") : undefined}
            title={c.sortKey ? `Sort by ${c.label}` : c.label}
            onClick={() => c.sortKey && save({ ...layout, s: nextSort(layout.s, c.id) })}
          >
            {c.label}
            {layout.s?.id === c.id ? (layout.s.dir === "asc" ? " ▲" : " ▼") : ""}
            <span
              className="col-grip"
              onClick={(e) => e.stopPropagation()}
              onMouseDown={(e) => startColumnResize(e, layout, c.id, c.width, setLayout, save)}
            />
          </div>
        ))}
      </div>
      <div
        className="data-list-body"
        ref={body}
        role="listbox"
        aria-label={label}
        tabIndex={0}
        onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight || 480 })}
        onKeyDown={(e) => {
          const next = rowAfterKey(e.key, index, sorted.length, Math.floor(view.height / rowHeight) - 1);
          if (next === null || e.altKey || e.ctrlKey || e.metaKey) return;
          e.preventDefault();
          if (next !== index) onSelect(sorted[next]);
        }}
      >
        {sorted.length === 0 ? (
          <div className="data-list-empty">{empty}</div>
        ) : (
          <>
            <div style={{ height: win.before }} />
            {sorted.slice(win.first, win.end).map((row) => {
              const key = rowKey(row);
              return (
                <div
                  key={key}
                  className="data-list-row"
                  role="option"
                  aria-selected={key === selected}
                  style={{ gridTemplateColumns: template, height: rowHeight }}
                  onClick={() => onSelect(row)}
                >
                  {columns.map((c) => (
                    <div key={c.id}>{c.cell(row)}</div>
                  ))}
                </div>
              );
            })}
            <div style={{ height: win.after }} />
          </>
        )}
      </div>
    </div>
  );
}
