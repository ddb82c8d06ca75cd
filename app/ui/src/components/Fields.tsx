import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import {
  filterOptions,
  numberText,
  optionLabel,
  putBackText,
  rangeText,
  readNumberText,
  steppedNumber,
  textProblem,
  type SelectOption,
} from "../logic/fieldText";
import "./fields.css";

// The editing pages' shared fields: a label over the control with a dot when
// the value differs from the disc's, numbers and texts edited from the keyboard,
// a select with a filter, and read-only stat displays.

export function LabelledField({ label, edited = false, children }: { label: string; edited?: boolean; children: ReactNode }) {
  return (
    <label className="field">
      <span className="field-label">
        {label}
        {edited && <span className="edited-dot" aria-label="edited" title="Differs from the disc" />}
      </span>
      {children}
    </label>
  );
}

/**
 * A number: a typed value inside the range is taken at once; a text outside it
 * is marked and put back on leaving. Enter leaves, Escape puts the value back,
 * Arrow Up and Down step by 1 (10 with Shift).
 */
export function NumberField({
  label,
  value,
  min,
  max,
  onChange,
  retail,
  signed = false,
  disabled = false,
  readOnly = false,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  /** `typing` is true for every typed change after the first of one visit to the field. */
  onChange?: (next: number, typing: boolean) => void;
  retail?: number;
  signed?: boolean;
  disabled?: boolean;
  readOnly?: boolean;
}) {
  const [text, setText] = useState<string | null>(null);
  // What the field said when it last put a typed text back, until the next visit.
  const [putBack, setPutBack] = useState<string | null>(null);
  const typedThisVisit = useRef(false);
  const escaped = useRef(false);
  const edited = retail !== undefined && retail !== value;
  const invalid = text !== null && readNumberText(text, min, max).kind === "invalid";
  const note = invalid ? rangeText(min, max) : putBack;
  const shown = text ?? numberText(value, signed);
  return (
    <LabelledField label={label} edited={edited}>
      <span className="field-row">
        {readOnly || !onChange ? (
          <span className="field-value mono">{numberText(value, signed)}</span>
        ) : (
          <input
            className={invalid ? "field-input mono is-invalid" : "field-input mono"}
            value={shown}
            inputMode="numeric"
            disabled={disabled}
            aria-label={label}
            aria-description={edited ? "Differs from the disc" : undefined}
            aria-invalid={invalid || undefined}
            title={invalid ? rangeText(min, max) : undefined}
            onFocus={() => {
              typedThisVisit.current = false;
              setPutBack(null);
            }}
            onChange={(e) => {
              setText(e.target.value);
              const entry = readNumberText(e.target.value, min, max);
              if (entry.kind === "value" && entry.value !== value) {
                onChange(entry.value, typedThisVisit.current);
                typedThisVisit.current = true;
              }
            }}
            onBlur={() => {
              if (text !== null && !escaped.current) setPutBack(putBackText(text, value, min, max, signed));
              escaped.current = false;
              setText(null);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.currentTarget.blur();
              } else if (e.key === "Escape") {
                e.stopPropagation();
                escaped.current = true;
                setText(null);
                e.currentTarget.blur();
              } else {
                const next = steppedNumber(e.key, e.shiftKey, value, min, max);
                if (next !== null) {
                  e.preventDefault();
                  setText(null);
                  typedThisVisit.current = false;
                  onChange(next, false);
                }
              }
            }}
          />
        )}
        {edited && <s className="field-retail mono">{numberText(retail!, signed)}</s>}
      </span>
      {note && (
        <span className="field-note error-text" role="status">
          {note}
        </span>
      )}
    </LabelledField>
  );
}

/** A text with a room: the counter turns red past it; leaving takes a valid text and puts an invalid one back. */
export function TextField({
  label,
  value,
  room,
  onChange,
  retail,
  disabled = false,
}: {
  label: string;
  value: string;
  room: number;
  onChange: (next: string) => void;
  retail?: string;
  disabled?: boolean;
}) {
  const [text, setText] = useState(value);
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(value);
  }, [value]);
  const problem = textProblem(text, room);
  const leave = () => {
    editing.current = false;
    if (problem === null && text !== value) onChange(text);
    else if (problem !== null) setText(value);
  };
  return (
    <LabelledField label={label} edited={retail !== undefined && retail !== value}>
      <span className="field-row">
        <input
          aria-label={label}
          aria-description={retail !== undefined && retail !== value ? "Differs from the disc" : undefined}
          className={problem ? "field-input is-invalid" : "field-input"}
          value={text}
          disabled={disabled}
          aria-invalid={problem !== null || undefined}
          title={problem ?? undefined}
          onFocus={() => (editing.current = true)}
          onChange={(e) => setText(e.target.value)}
          onBlur={leave}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            else if (e.key === "Escape") {
              e.stopPropagation();
              const input = e.currentTarget;
              setText(value);
              // Left after the put-back text is drawn, so leaving takes nothing.
              requestAnimationFrame(() => input.blur());
            }
          }}
        />
        <span className={text.length > room ? "field-count is-over" : "field-count"}>
          {text.length}/{room}
        </span>
      </span>
    </LabelledField>
  );
}

/** A select with a filter box; options may carry a hint and a warning mark. */
export function SearchSelect<V extends string | number>({
  label,
  value,
  options,
  onChange,
  disabled = false,
  disabledReason = null,
  edited = false,
}: {
  label: string;
  value: V;
  options: readonly SelectOption<V>[];
  onChange: (next: V) => void;
  disabled?: boolean;
  /** Turns the select off and says why, on hover and to assistive tools. */
  disabledReason?: string | null;
  edited?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const [active, setActive] = useState(0);
  const listId = useId();
  const shown = filterOptions(options, filter);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("mousedown", away);
    return () => window.removeEventListener("mousedown", away);
  }, [open]);
  const choose = (o: SelectOption<V> | undefined) => {
    if (!o) return;
    setOpen(false);
    setFilter("");
    if (o.value !== value) onChange(o.value);
  };
  const chosen = options.find((o) => o.value === value);
  return (
    <div className="field search-select" ref={box}>
      <span className="field-label">
        {label}
        {edited && <span className="edited-dot" aria-label="edited" title="Differs from the disc" />}
      </span>
      <button
        type="button"
        className="field-input select-button"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled || disabledReason !== null}
        title={disabledReason ?? undefined}
        aria-description={disabledReason ?? undefined}
        onClick={() => {
          setOpen(!open);
          setActive(0);
        }}
      >
        {chosen?.warn && <span className="warn-mark" aria-label="warning">▲</span>}
        {optionLabel(options, value)}
      </button>
      {open && (
        <div className="select-pop">
          <input
            className="field-input"
            placeholder="Filter"
            aria-label="Filter"
            autoFocus
            value={filter}
            aria-controls={listId}
            onChange={(e) => {
              setFilter(e.target.value);
              setActive(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") setActive(Math.min(shown.length - 1, active + 1));
              else if (e.key === "ArrowUp") setActive(Math.max(0, active - 1));
              else if (e.key === "Enter") choose(shown[active]);
              else if (e.key === "Escape") {
                e.stopPropagation();
                setOpen(false);
              } else return;
              e.preventDefault();
            }}
          />
          <ul role="listbox" id={listId} aria-label={label}>
            {shown.length === 0 && <li className="muted select-none">Nothing matches.</li>}
            {shown.map((o, i) => (
              <li
                key={String(o.value)}
                role="option"
                aria-selected={o.value === value}
                className={i === active ? "is-active" : undefined}
                onMouseDown={(e) => {
                  e.preventDefault();
                  choose(o);
                }}
              >
                {o.warn && <span className="warn-mark" aria-label="warning">▲</span>}
                <span>{o.label}</span>
                {o.hint && <span className="muted select-hint">{o.hint}</span>}
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

/** A label over a value, with the disc's value struck through when given and different. */
export function StatDisplay({ label, value, retail }: { label: string; value: string; retail?: string }) {
  return (
    <div className="stat">
      <span className="field-label">{label}</span>
      <span className="stat-value mono">
        {value}
        {retail !== undefined && retail !== value && <s className="field-retail">{retail}</s>}
      </span>
    </div>
  );
}
