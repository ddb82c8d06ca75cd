import { describe, expect, test } from "vitest";
import { openingBank, unshownBankLine } from "./audioBanks";

const listed = [{ id: "bgm/3" }, { id: "sys/0" }];

describe("the bank the Audio page opens on", () => {
  test.each<[string, string | null, readonly { id: string }[], string | null]>([
    ["a listed bank the address names", "sys/0", listed, "sys/0"],
    ["a bank the list leaves out, so the page can say why", "bgm/0", listed, "bgm/0"],
    ["no bank named: the first listed", null, listed, "bgm/3"],
    ["no bank named on a disc without banks", null, [], null],
  ])("%s", (_, asked, list, want) => expect(openingBank(asked, list)).toBe(want));

  test.each<[string, string, { code: string; message: string }, string]>([
    ["an empty bank file", "bgm/0", { code: "AUDIO_BAD_BANK", message: "bgm/0 has no TSQ/TVB pair where expected" }, "bgm/0 can't be shown: it has no TSQ/TVB pair where expected. Pick one of the banks listed."],
    ["no such bank", "bgm/99", { code: "AUDIO_UNKNOWN_BANK", message: "bgm/99 is not a sound bank" }, "bgm/99 isn't a sound bank, so there is nothing of it to show here. Pick one of the banks listed."],
    ["a read failure", "bgm/0", { code: "IO", message: "Could not read sector 900." }, "bgm/0 can't be shown: could not read sector 900. Pick one of the banks listed."],
  ])("says why it can't show %s", (_, id, error, line) => expect(unshownBankLine(id, error)).toBe(line));
});
