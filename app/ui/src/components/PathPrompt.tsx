import { useState, type FormEvent } from "react";
import { isAbsolutePath, RELATIVE_PATH_REFUSAL } from "../logic/paths";
import { Button } from "./ui";

/** Asks for a typed path where no native dialog can be shown. */
export function PathPrompt({
  label,
  placeholder,
  submitLabel = "Open",
  initial = "",
  onSubmit,
  onCancel,
}: {
  label: string;
  placeholder?: string;
  submitLabel?: string;
  /** The path the field starts with, for the user to take or change. */
  initial?: string;
  onSubmit: (path: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState(initial);
  const [refusal, setRefusal] = useState<string | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const path = value.trim();
    if (!path) return;
    if (!isAbsolutePath(path)) {
      setRefusal(RELATIVE_PATH_REFUSAL);
      return;
    }
    onSubmit(path);
  };
  return (
    <form className="path-prompt" onSubmit={submit}>
      <label className="field-label" htmlFor="path-prompt-input">
        {label}
      </label>
      <div className="path-prompt-row">
        <input
          id="path-prompt-input"
          className="input mono"
          autoFocus
          value={value}
          placeholder={placeholder}
          spellCheck={false}
          aria-invalid={refusal !== null}
          onChange={(e) => {
            setValue(e.target.value);
            setRefusal(null);
          }}
          onKeyDown={(e) => {
            // The key is the prompt's: the page behind it doesn't also go back.
            if (e.key === "Escape") {
              e.preventDefault();
              onCancel();
            }
          }}
        />
        <Button variant="primary" type="submit" disabled={!value.trim()} title={value.trim() ? undefined : "Type a path first."}>
          {submitLabel}
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
      {refusal && (
        <p className="error-text" role="alert">
          {refusal}
        </p>
      )}
    </form>
  );
}
