import type { ButtonHTMLAttributes, ReactNode } from "react";
import { CheckIcon, CrossIcon } from "./Icons";

export function Spinner({ size = 14 }: { size?: number }) {
  return <span className="spinner" style={{ width: size, height: size }} role="status" aria-label="working" />;
}

export function ProgressBar({ fraction, thin = false }: { fraction: number; thin?: boolean }) {
  const pct = Math.max(0, Math.min(1, fraction)) * 100;
  return (
    <div className={thin ? "bar bar-thin" : "bar"} role="progressbar" aria-valuenow={Math.round(pct)} aria-valuemin={0} aria-valuemax={100}>
      <div className="bar-fill" style={{ width: `${pct}%` }} />
    </div>
  );
}

type Variant = "primary" | "secondary" | "ghost" | "danger";

export function Button({
  variant = "secondary",
  children,
  className,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant; children: ReactNode }) {
  return (
    <button type="button" className={`btn btn-${variant}${className ? ` ${className}` : ""}`} {...rest}>
      {children}
    </button>
  );
}

export function Switch({
  checked,
  onChange,
  label,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  label: string;
}) {
  return (
    <label className="switch">
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span className="switch-track" aria-hidden>
        <span className="switch-thumb" />
      </span>
      <span>{label}</span>
    </label>
  );
}

export type MarkState = "pending" | "active" | "done" | "failed" | "matches" | "differs" | "checking";

/** A row's state mark: a dot, a spinner, a tick or a cross. */
export function StateMark({ state }: { state: MarkState }) {
  switch (state) {
    case "active":
    case "checking":
      return (
        <span className="mark mark-active">
          <Spinner size={14} />
        </span>
      );
    case "done":
    case "matches":
      return (
        <span className="mark mark-done" aria-label={state}>
          <CheckIcon size={14} />
        </span>
      );
    case "failed":
    case "differs":
      return (
        <span className="mark mark-failed" aria-label={state}>
          <CrossIcon size={14} />
        </span>
      );
    default:
      return <span className="mark mark-pending" aria-label="pending" />;
  }
}

export function Kbd({ children }: { children: ReactNode }) {
  return <kbd className="kbd">{children}</kbd>;
}
