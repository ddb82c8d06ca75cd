import type { ButtonHTMLAttributes, ReactNode, Ref } from "react";
import { AlertIcon, CheckIcon, CrossIcon } from "./Icons";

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
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant; children: ReactNode; ref?: Ref<HTMLButtonElement> }) {
  return (
    <button type="button" className={`btn btn-${variant}${className ? ` ${className}` : ""}`} {...rest}>
      {children}
    </button>
  );
}

/** A switch; `disabledReason` turns it off and says why on hover and to assistive tools. */
export function Switch({
  checked,
  onChange,
  label,
  disabledReason = null,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  label: string;
  disabledReason?: string | null;
}) {
  const off = disabledReason !== null;
  return (
    <label className={off ? "switch is-disabled" : "switch"} title={disabledReason ?? undefined}>
      <input
        type="checkbox"
        role="switch"
        checked={checked && !off}
        disabled={off}
        aria-description={disabledReason ?? undefined}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="switch-track" aria-hidden>
        <span className="switch-thumb" />
      </span>
      <span>{label}</span>
    </label>
  );
}

/** A failure in the pages' error style: a plain title and sentence, the code only in a details line. */
export function ErrorAlert({ title, message, details = null }: { title: string; message: string; details?: string | null }) {
  return (
    <div className="alert alert-danger" role="alert">
      <AlertIcon size={18} />
      <div className="alert-text">
        <div className="alert-title">{title}</div>
        <div>{message}</div>
        {details && <div className="error-details mono">{details}</div>}
      </div>
    </div>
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
