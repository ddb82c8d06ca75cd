import { FACINGS } from "../logic/worldEdit";

/** The eight facings as the options of a choice, each its arrow and name, valued 0 to 7. */
export function FacingOptions() {
  return (
    <>
      {FACINGS.map(([arrow, name], i) => (
        <option key={name} value={i}>
          {arrow} {name}
        </option>
      ))}
    </>
  );
}
