// An agent's round through the area, build, show and play tools over the MCP
// SDK. On the usa-chars image (npc/4 serves chunk 2): an actor added on
// chunk 2 and read back, a new area and a door from it to chunk 2, the new
// area listed, the project built with it and its build listed, and the area
// brought up in the World editor, while the pages read the same project. On the usa-play image: the game
// started in the editor's own emulator, its status, a press, a screenshot
// (a PNG image item) and the stop.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentClient, toolJson } from "./agent_client.mjs";
import { callOk as ok, freePort, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

/** Runs `body` with an agent client of the editor the page shows, edits allowed. */
async function asAgent(page, name, body) {
  const port = await freePort();
  await ok(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
  const client = await agentClient(port, name);
  try {
    await body(client);
  } finally {
    await client.close();
    await ok(page, "agents_configure", { agents: { enabled: false, port, allowEdits: false } });
  }
}

describe("an agent on the world and the game", () => {
  test("adds an actor, makes an area, links a door to it, builds the project and shows the area", async () => {
    await withPage(session, "agent-world", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-chars"]);
      await waitRoute(page, "/p/overview");
      if ((await ok(page, "project_current", {})) === null) await ok(page, "project_create", { name: "Agent world" });
      await asAgent(page, "tw-e2e-world", async (client) => {
        const before = await toolJson(client, "get_area", { chunk: 2 });
        assert.equal(before.roster.pack, 4);
        assert.ok(before.roster.copyable.length > 0, JSON.stringify(before.roster));
        const added = await toolJson(client, "add_actor", { chunk: 2, from: before.roster.copyable[0], col: 70, row: 60 });
        assert.equal(added.pack, 4);
        const after = await toolJson(client, "get_area", { chunk: 2 });
        assert.ok(after.roster.actors.some((a) => a.slot === added.slot), JSON.stringify(after.roster.actors));

        const area = await toolJson(client, "new_area", {});
        assert.equal(area.chunk, 1328);
        const linked = await toolJson(client, "link_door", {
          from: { chunk: 1328, x: 0, z: 0, facing: 0 },
          to: { chunk: 2, x: -500, z: -500, facing: 4 },
        });
        assert.deepEqual(linked.packs, [4], "the new area borrows chunk 2's pack");

        assert.ok((await toolJson(client, "list_areas", {})).newAreas.includes(1328));

        // The pages read the same project.
        const staged = (await ok(page, "project_manifest", {})).map((row) => row.id).sort();
        assert.deepEqual(staged, ["chunk/1328", "npc/4"]);
        const roster = await ok(page, "world_roster", { id: 2 });
        assert.ok(roster.actors.some((a) => a.slot === added.slot));

        // Built under the project's name: the build's label, without its plan.
        // The new area goes into its slot and the image and its volume grow over it.
        const project = await ok(page, "project_current", {});
        const built = await toolJson(client, "build_image", { name: "  " });
        assert.equal(built.status, "built", JSON.stringify(built));
        assert.equal(built.label, project.name);
        assert.equal(built.plan, undefined);
        assert.equal(built.result.filesVerified, 2);
        assert.ok(built.result.volumeTo > built.result.volumeFrom, JSON.stringify(built.result));
        assert.equal(built.result.imageBytes, built.result.volumeTo * 2352);
        const builds = await toolJson(client, "list_builds", {});
        assert.equal(builds.builds[0].number, built.number);
        assert.equal(builds.builds[0].imageExists, true);

        // The main window follows the agent to the World editor.
        const shown = await toolJson(client, "show_in_app", { screen: "world_editor", chunk: 1328 });
        assert.equal(shown.shown, "/p/world/edit?chunk=1328");
        await waitRoute(page, "/p/world/edit");
        assert.equal(await page.evaluate(() => location.hash), "#/p/world/edit?chunk=1328");
      });
    });
  });

  test("plays the game in the editor's emulator: start, status, press, screenshot and stop", async () => {
    await withPage(session, "agent-play", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await asAgent(page, "tw-e2e-play", async (client) => {
        const started = await toolJson(client, "play_start", { village: false });
        assert.equal(started.running, true, JSON.stringify(started));
        assert.equal(started.runs, "project");
        const status = await toolJson(client, "play_status", {});
        assert.equal(status.running, true);
        const pressed = await toolJson(client, "play_press", { buttons: ["right"], frames: 10 });
        assert.ok(pressed.frame >= status.frame, JSON.stringify([status, pressed]));

        const shot = await client.callTool({ name: "play_screenshot", arguments: {} });
        assert.equal(shot.isError, false, JSON.stringify(shot.content));
        assert.equal(shot.content[0].type, "image");
        assert.equal(shot.content[0].mimeType, "image/png");
        const png = Buffer.from(shot.content[0].data, "base64");
        assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
        assert.equal(png.readUInt32BE(16), 640);
        assert.equal(png.readUInt32BE(20), 480);
        assert.deepEqual(shot.content[1], { type: "text", text: "What Tarnwick's emulator shows now." });

        assert.deepEqual(await toolJson(client, "play_stop", {}), { stopped: true });
        assert.equal((await toolJson(client, "play_status", {})).running, false);
      });
    });
  });
});
