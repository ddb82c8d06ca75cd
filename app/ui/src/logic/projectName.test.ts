import { describe, expect, test } from "vitest";
import { cutMiddle, nameCollision, nextProjectName } from "./projectName";

const listed = (name: string, sha1: string | null) => ({ name, path: `/p/${name}.twproj`, disc: { fingerprint: sha1 ? { sha1 } : null } });

describe("project names", () => {
  test("the first free default name, ignoring case", () => {
    expect(nextProjectName([])).toBe("Guardian's Crusade");
    expect(nextProjectName(["guardian's crusade", "Guardian's Crusade 2"])).toBe("Guardian's Crusade 3");
  });

  test("a folder that exists on disk but not in the list is never proposed again", () => {
    const c = nameCollision("Guardian's Crusade", [], [], "aa");
    expect(c.retryName).toBe("Guardian's Crusade 2");
    expect(c.resume).toBeNull();
    const again = nameCollision("Guardian's Crusade 2", ["Guardian's Crusade"], [], "aa");
    expect(again.retryName).toBe("Guardian's Crusade 3");
  });

  test("offers to resume the listed project of that name only when it was made from this disc", () => {
    const list = [listed("Guardian's Crusade", "aa"), listed("Mod", "bb")];
    expect(nameCollision("Guardian's Crusade", [], list, "aa").resume).toBe(list[0]);
    expect(nameCollision("Guardian's Crusade", [], list, "cc").resume).toBeNull();
    expect(nameCollision("Mod", [], list, null).resume).toBeNull();
    expect(nameCollision("Mod", [], list, "bb").retryName).toBe("Guardian's Crusade 2");
  });

  test.each([
    ["Guardian's Crusade 10", 44, "Guardian's Crusade 10"],
    ["Guardian's Crusade with every new area and the harder bosses 10", 30, "Guardian's Crus…rder bosses 10"],
    ["abcdefghij", 5, "ab…ij"],
  ])("%s in %i characters reads %s", (name, max, shown) => {
    expect(cutMiddle(name, max)).toBe(shown);
    expect(Array.from(cutMiddle(name, max)).length).toBeLessThanOrEqual(max);
  });
});
