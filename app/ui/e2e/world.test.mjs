// The world commands from a page's own socket, against the usa-world image:
// the index, both sheets (the interiors at tile 256, 52 MB across the
// transport), a chunk from above, every chunk view, the pack views under a
// story state, and a staged npc/ pack that changes the triggers while the
// sheets stay. Without a disc each command answers in its own order.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const range = (id) => ({ code: "CHUNK_RANGE", message: `chunk/${id} is out of range (0–523, new areas 1328–2499)` });

/**
 * Calls a command whose reply is binary and keeps only its length, its first
 * eight bytes and a sum of every byte (a picture reply is too large to hand
 * back as a list).
 */
function callForBytes(page, cmd, args = {}) {
  return page.evaluate(
    ([cmd, args]) =>
      new Promise((resolve) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        ws.binaryType = "arraybuffer";
        ws.onopen = () => ws.send(JSON.stringify({ type: "call", id: 1, cmd, args }));
        ws.onmessage = (e) => {
          if (typeof e.data === "string") {
            const m = JSON.parse(e.data);
            if (m.id !== 1) return;
            ws.close();
            resolve({ ok: false, error: m.error ?? m.value });
            return;
          }
          const frame = new Uint8Array(e.data);
          if (frame[0] !== 2 || new DataView(e.data).getUint32(1, true) !== 1) return;
          ws.close();
          const bytes = frame.subarray(5);
          const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
          let sum = 0;
          for (let i = 0; i < bytes.length; i++) sum = (sum + bytes[i]) % 1000000007;
          const head = bytes.length >= 8 ? [view.getUint32(0, true), view.getUint32(4, true)] : [];
          resolve({ ok: true, length: bytes.length, head, sum });
        };
      }),
    [cmd, args],
  );
}

async function picture(page, cmd, args) {
  const r = await callForBytes(page, cmd, args);
  assert.ok(r.ok, `${cmd}: ${JSON.stringify(r.error)}`);
  const [w, h] = r.head;
  assert.equal(r.length, 8 + w * h * 4, `${cmd} holds its pixels`);
  return r;
}

describe("world commands", () => {
  test("without a disc each command answers in its own order", async () => {
    await withPage(session, "world-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args, want] of [
        ["world_index", {}, noDisc],
        ["world_overview", { k: 32 }, noDisc],
        ["world_interiors", { tile: 256 }, noDisc],
        ["world_topdown", { id: 524 }, noDisc],
        ["world_chunk", { id: 524 }, noDisc],
        ["world_mesh", { id: 524 }, noDisc],
        ["world_layers", { id: 524 }, noDisc],
        ["world_chunk_tim", { id: 524 }, noDisc],
        ["world_stand_spot", { chunk: 524, x: 0, z: 0 }, noDisc],
        ["world_baked_heights", { id: 524 }, noDisc],
        ["world_triggers", { id: 524 }, range(524)],
        ["world_triggers", { id: 1 }, noDisc],
        ["world_roster", { id: 524 }, noDisc],
        ["world_contents", { flags: null }, noDisc],
        ["world_pack_budgets", {}, noDisc],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: want }, `${cmd} ${JSON.stringify(args)}`);
      }
    });
  });

  test("the index, both sheets, every view and the pack views of the open disc", async () => {
    await withPage(session, "world-disc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: MINUTE });

      const index = await callInPage(page, "world_index");
      assert.ok(index.ok, JSON.stringify(index.error));
      const ids = new Set(index.value.chunks.map((c) => c.id));
      for (const id of [0, 1, 36, 323, 326]) assert.ok(ids.has(id), `chunk ${id} is in the index`);
      assert.equal(index.value.packs.length, 50);
      assert.equal(index.value.packs[4].doors, 2);

      const overview = await picture(page, "world_overview", { k: 32 });
      const interiors = await picture(page, "world_interiors", { tile: 256 });
      assert.deepEqual(interiors.head, [5120, 2560]);
      assert.deepEqual((await picture(page, "world_topdown", { id: 1, size: 256 })).head, [256, 256]);
      assert.deepEqual(await callInPage(page, "world_topdown", { id: 524 }), { ok: false, error: range(524) });

      const chunk = await callInPage(page, "world_chunk", { id: 36 });
      assert.ok(chunk.ok, JSON.stringify(chunk.error));
      assert.deepEqual([chunk.value.interior, chunk.value.grid], [false, [0, 2]]);
      assert.ok((await callInPage(page, "world_mesh", { id: 1 })).ok);
      assert.equal((await callForBytes(page, "world_layers", { id: 1 })).length, 49152);
      const tim = await callForBytes(page, "world_chunk_tim", { id: 1 });
      assert.ok(tim.ok ? tim.length === 8 + tim.head[0] * tim.head[1] * 4 : tim.error.code === "NOT_A_TIM", "a page or NOT_A_TIM");
      const spot = await callInPage(page, "world_stand_spot", { chunk: 1, x: 0, z: 0 });
      assert.ok(spot.ok, JSON.stringify(spot.error));
      assert.equal((await callForBytes(page, "world_baked_heights", { id: 1 })).length, 65536);
      assert.deepEqual(await callInPage(page, "world_chunk", { id: 524 }), { ok: false, error: range(524) });

      // Flag 600 fires for the doors (plain) but not for the groups (bounded).
      const plain = await callInPage(page, "world_triggers", { id: 1, flags: [600] });
      assert.ok(plain.ok, JSON.stringify(plain.error));
      assert.equal(plain.value.pack, 4);
      assert.equal(plain.value.groups[0].active, 1);
      const contents = await callInPage(page, "world_contents", { flags: [600] });
      assert.equal(contents.value.length, 524);
      assert.deepEqual(contents.value[1], { pack: 4, doors: 1, marks: [[1, -30, 40, 2], [2, 5, 6, 77]] });
      assert.deepEqual(contents.value[36], { pack: 4, doors: 0, marks: [] });
      const start = await callInPage(page, "world_triggers", { id: 326 });
      assert.deepEqual(start.value.entries, [[508, 76]]);
      const roster = await callInPage(page, "world_roster", { id: 1 });
      assert.equal(roster.value.actors.length, 3);
      const budgets = await callInPage(page, "world_pack_budgets");
      assert.deepEqual(budgets.value.map((b) => b.pack), [4]);

      // A staged pack without the chunk's groups: the triggers change, the sheets stay.
      const project = await callInPage(page, "project_create", { name: "World test" });
      assert.ok(project.ok, JSON.stringify(project.error));
      const empty = new Uint8Array(2048);
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "npc/4" }, bytes: [...empty] });
      assert.ok(staged.ok, JSON.stringify(staged.error));
      const after = await callInPage(page, "world_triggers", { id: 1, flags: [600] });
      assert.deepEqual(after, { ok: false, error: { code: "NPC_BAD", message: "npc/4 did not parse" } });
      const lines = await callInPage(page, "world_contents", { flags: [600] });
      assert.deepEqual(lines.value[1], { pack: 4, doors: 0, marks: [] });
      assert.equal((await picture(page, "world_overview", { k: 32 })).sum, overview.sum);
      assert.equal((await picture(page, "world_interiors", { tile: 256 })).sum, interiors.sum);
    });
  });
});
