// The house walk through the page client on `tarnwick --headless`, with the
// Play commands' fake game as the boot executable and the interior chunks
// a house's inside is built from (the usa-interiors-fake image): the game
// booted to the village, a two-storey house with a furnished bedroom walked
// (built into scratch areas of a private view, nothing staged); the Play
// page, reached from the side bar, shows the walk's banner (photographed at
// 1024 and 1280 px), whose "Back to the workbench" leads to the house
// workbench and whose Leave ends the walk, the Knight back in the village.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, untilStatus, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Two storeys joined by a stair, the front door on the south side of module (1, 0).
const house = {
  name: "Walked",
  storeys: 2,
  wings: [{ at: [0, 0], length: 4, along: "x" }],
  walls: [{ storey: 0, at: [1, 0], side: "south", kind: "door" }],
  yard: { at: [0, 0], size: [6, 4] },
  inside: { stairs: [{ storey: 0, at: [5, 2], rises: "east" }] },
};

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the house walk through the page client", () => {
  test("a house with an inside walked and left", async (t) => {
    if (!session.discs["usa-interiors-fake"]) {
      t.skip("the fake game was not compiled");
      return;
    }
    await withPage(session, "house-walk", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-interiors-fake"]);
      await waitRoute(page, "/p/overview");
      (await callOk(page, "project_current", {})) ?? (await callOk(page, "project_create", { name: "Walks" }));

      // The game boots to the village, where the walk starts from.
      await callOk(page, "inproc_start", { stateLoad: false });
      await callOk(page, "inproc_boot_village");
      // The boot run is the one slow wait: thousands of frames at the host's speed.
      await untilStatus(page, (s) => !s.booting && s.stateSaved && s.chunk === 78, "the boot run reached the village", 3 * MINUTE);

      const furnished = await callOk(page, "house_room_template", { design: house, storey: 1, key: [0, 0], template: "bedroom", flags: [26] });
      const design = { ...house, inside: furnished.inside };
      const before = await callOk(page, "world_new_areas", {});

      // The house and its storeys stand in scratch areas; the Knight arrives at its front door.
      const walked = await callOk(page, "inproc_walk", { design });
      assert.equal(walked.walk.name, "Walked");
      assert.equal(walked.walk.areas.length, 3, "the outside, then the two storeys");
      assert.equal(walked.walk.pack, 7);
      assert.equal(walked.walk.doors, 4, "the front door's pair and the stair's");
      assert.equal(walked.walk.spots, 1, JSON.stringify(walked.walk));
      assert.deepEqual(walked.walk.problems, [], JSON.stringify(walked.walk));
      assert.notEqual(walked.at, null, "the Knight stands at the front door");
      const status = await untilStatus(page, (s) => s.chunk === walked.walk.areas[0], "the game stands outside the house");
      assert.deepEqual(status.walk, walked.walk);
      assert.deepEqual(await callOk(page, "world_new_areas", {}), before, "nothing of a walk is staged");

      // A walk that can't be: the design fails its check before the game is touched.
      const refused = await callInPage(page, "inproc_walk", { design: { name: "Nothing", storeys: 0, wings: [] } });
      assert.deepEqual([refused.ok, refused.error?.code], [false, "HOUSE_DESIGN"]);

      // The Play page, from the side bar, says where the walk is and how to end it.
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      const [outside, ...inside] = walked.walk.areas;
      const text = `Walking Walked in area ${outside}, its inside in ${inside.join(", ")}. It isn't in the project: Sync project keeps it, Leave takes the Knight back.`;
      const banner = page.getByRole("status", { name: "House walk" });
      await banner.getByText(text, { exact: true }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "play-walk", [".play-side"]);

      // Back to the workbench, and back again: the walk goes on.
      await banner.getByRole("button", { name: "Back to the workbench" }).click();
      await waitRoute(page, "/p/houses");
      await page.goBack();
      await waitRoute(page, "/p/play");
      await banner.getByText(text, { exact: true }).waitFor({ timeout: MINUTE });

      // Leave: back in the village, the walk and its banner gone.
      const leave = banner.getByRole("button", { name: "Leave" });
      assert.equal(await leave.isEnabled(), true);
      await leave.click();
      await banner.waitFor({ state: "detached", timeout: MINUTE });
      await untilStatus(page, (s) => s.chunk === 78 && s.walk === null, "the Knight is back in the village");
      await page.getByRole("toolbar", { name: "Game controls" }).getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });

      await callOk(page, "inproc_stop");
    });
  });
});
