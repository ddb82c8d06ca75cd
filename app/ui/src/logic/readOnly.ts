import { releaseById, releaseBySerial, type ReleaseFacts } from "../data/releases";

/** The tooltip of controls that would edit a read-only release, and the notice's sentence without its full stop. */
export const READ_ONLY_REASON = "Tarnwick edits and builds the USA release only, for now";

/**
 * The release the current work belongs to: the one of the current project's
 * serial, else the open disc's; none when neither is known.
 */
export function workRelease(
  projectSerial: string | null | undefined,
  discReleaseId: string | null | undefined,
): ReleaseFacts | null {
  const fromProject = projectSerial ? releaseBySerial(projectSerial) : undefined;
  return fromProject ?? releaseById(discReleaseId) ?? null;
}

/** The notice's text: "{title} is read-only." and the reason, plus any page sentence. */
export function readOnlyText(release: ReleaseFacts, pageSentence?: string): { title: string; body: string } {
  return {
    title: `${release.title} is read-only.`,
    body: pageSentence ? `${READ_ONLY_REASON}. ${pageSentence}` : `${READ_ONLY_REASON}.`,
  };
}
