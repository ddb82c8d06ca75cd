// Which sound bank the Audio page opens on, and what it says when the bank
// its address names can't be shown.

/** The bank the address names, even one the list leaves out (the page then says why it can't show it); else the first listed. */
export function openingBank(asked: string | null, listed: readonly { id: string }[]): string | null {
  return asked ?? listed[0]?.id ?? null;
}

/** Why the bank `id`, left out of the list, can't be shown: one sentence from the back end's refusal, and where to go instead. */
export function unshownBankLine(id: string, error: { code: string; message: string }): string {
  if (error.code === "AUDIO_UNKNOWN_BANK") return `${id} isn't a sound bank, so there is nothing of it to show here. Pick one of the banks listed.`;
  // The refusal names the bank first ("bgm/0 has no …"): say it once.
  const why = error.message.startsWith(`${id} `) ? `it ${error.message.slice(id.length + 1)}` : error.message.charAt(0).toLowerCase() + error.message.slice(1);
  return `${id} can't be shown: ${why.replace(/[.\s]+$/, "")}. Pick one of the banks listed.`;
}
