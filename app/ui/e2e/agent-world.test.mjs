// An agent's round through the area, house, build, sound, show and play
// tools over the MCP SDK. On the usa-agent image (npc/4 serves chunk 2; the
// village chunk 78; sound banks): an actor added on chunk 2 and read back, a
// new area and a door from it to chunk 2, the new area listed, a preset house
// checked (with the field camera), saved and placed in the village, the
// project built with it and its build listed, a sound added to bgm/3, and the
// area brought up in the World editor, while the pages read the same project.
// On the usa-play image: the game started in the editor's own emulator, its
// status, a press, a screenshot (a PNG image item) and the stop.

import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { asAgent, toolJson } from "./agent_client.mjs";
import { callOk as ok, holdGameSlot, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";
import { toneWav } from "./media_files.mjs";

const session = useEditorSession();

describe("an agent on the world and the game", () => {
  test("adds an actor, makes an area, links a door to it, places a house, builds, adds a sound and shows the area", async () => {
    await withPage(session, "agent-world", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-agent"]);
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

        // A preset house, checked with the field camera, saved and stood in the village.
        const designs = await toolJson(client, "list_designs", {});
        assert.deepEqual(designs.designs, []);
        assert.ok(designs.presets.some((p) => p.id === "cottage"), JSON.stringify(designs.presets));
        const { design } = await toolJson(client, "get_design", { preset: "cottage" });
        const checked = await toolJson(client, "check_design", { design, camera: true });
        assert.deepEqual(checked.problems.filter((p) => p.error), []);
        assert.equal(checked.camera[0].storey, null);
        assert.ok(checked.camera[0].cells > 0, JSON.stringify(checked.camera));
        const saved = await toolJson(client, "save_design", { design });
        assert.deepEqual(saved.rebuilt, []);
        const placed = await toolJson(client, "place_design", { id: saved.id, chunk: 78 });
        assert.equal(placed.chunk, 78);
        assert.match(placed.placement, /^p-agent-\d+$/);
        assert.ok(placed.mesh.after > placed.mesh.before, JSON.stringify(placed.mesh));
        assert.deepEqual((await toolJson(client, "list_designs", {})).designs[0].placed, [{ chunk: 78, count: 1 }]);

        // The pages read the same project.
        const staged = (await ok(page, "project_manifest", {})).map((row) => row.id).sort();
        assert.deepEqual(staged, ["chunk/1328", "chunk/78", "npc/4"]);
        const roster = await ok(page, "world_roster", { id: 2 });
        assert.ok(roster.actors.some((a) => a.slot === added.slot));
        const houses = await ok(page, "house_designs", {});
        assert.deepEqual(houses.map((h) => h.id), [saved.id]);
        const scene = await ok(page, "kit_scene", { chunk: 78 });
        assert.ok(JSON.stringify(scene).includes(placed.placement), JSON.stringify(scene));

        // Built under the project's name: the build's label, without its plan.
        // The new area goes into its slot and the image and its volume grow over it.
        const project = await ok(page, "project_current", {});
        const built = await toolJson(client, "build_image", { name: "  " });
        assert.equal(built.status, "built", JSON.stringify(built));
        assert.equal(built.label, project.name);
        assert.equal(built.plan, undefined);
        assert.equal(built.result.filesVerified, 3);
        assert.ok(built.result.volumeTo > built.result.volumeFrom, JSON.stringify(built.result));
        assert.equal(built.result.imageBytes, built.result.volumeTo * 2352);
        const builds = await toolJson(client, "list_builds", {});
        assert.equal(builds.builds[0].number, built.number);
        assert.equal(builds.builds[0].imageExists, true);

        // A sound effect added to a bank, with the script line that plays it.
        const wav = path.join(session.work.root, "agent-bell.wav");
        await writeFile(wav, toneWav());
        const sound = await toolJson(client, "add_sound", { bank: "bgm/3", path: wav });
        assert.equal(sound.bank, "bgm/3");
        assert.equal(sound.name, "agent-bell");
        assert.match(sound.script, /^sfx 0x[0-9A-F]{4}$/);
        assert.ok(sound.files.includes("bgm/3"), JSON.stringify(sound.files));
        const sounds = await toolJson(client, "list_sounds", {});
        assert.ok(JSON.stringify(sounds).includes("agent-bell"), JSON.stringify(sounds));
        const withSound = (await ok(page, "project_manifest", {})).map((row) => row.id);
        assert.ok(withSound.includes("bgm/3"), JSON.stringify(withSound));

        // The main window follows the agent to the World editor.
        const shown = await toolJson(client, "show_in_app", { screen: "world_editor", chunk: 1328 });
        assert.equal(shown.shown, "/p/world/edit?chunk=1328");
        await waitRoute(page, "/p/world/edit");
        assert.equal(await page.evaluate(() => location.hash), "#/p/world/edit?chunk=1328");
      });
    });
  });

  test("plays the game in the editor's emulator: start, status, press, screenshot and stop", async () => {
    await holdGameSlot();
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
