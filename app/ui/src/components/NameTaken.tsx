import type { ProjectSummary } from "../ipc/types";
import type { NameCollision } from "../logic/projectName";
import { Button } from "./ui";

/** A refused project name: retry with a free name, or resume the project already made for this disc. */
export function NameTaken({
  collision,
  folder,
  busy,
  onRetry,
  onResume,
}: {
  collision: NameCollision<ProjectSummary>;
  /** Where projects are made, as shown. */
  folder: string;
  busy: boolean;
  onRetry: (name: string) => void;
  onResume: (project: ProjectSummary) => void;
}) {
  return (
    <div className="refusal" role="alert" aria-label="Name taken">
      <div>
        <strong>A project named “{collision.name}” already exists</strong> in {folder}.
        {collision.resume ? " It was made from this disc." : " Choose another name."}
      </div>
      <div className="refusal-actions">
        <Button variant="primary" disabled={busy} onClick={() => onRetry(collision.retryName)}>
          {`Use “${collision.retryName}”`}
        </Button>
        {collision.resume && (
          <Button disabled={busy} onClick={() => onResume(collision.resume!)}>
            {`Resume “${collision.resume.name}”`}
          </Button>
        )}
      </div>
    </div>
  );
}
