// The cutscene commands from a page's own socket against the usa-scenes
// image (npc/3: the dialogue pack, whose actor 2 starts a scene at (3, 4) in
// chunk 5; the executable holds the preview's tables). The playback
// document is walked by Python's struct module; without a disc each command
// answers NO_DISC.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, scratch, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };

// Prints the counts, the report's frames and ending, and checks every frame's size.
const playbackReader = `
import json, struct, sys
b = open(sys.argv[1], 'rb').read()
magic, version, n = struct.unpack_from('<4sII', b, 0)
report = json.loads(b[12:12 + n].decode('utf-8'))
at = 12 + n + (-n % 4)
frames, actors, head, rec = struct.unpack_from('<IIII', b, at)
assert len(b) == at + 16 + frames * (head + actors * rec), 'frames do not fill the document'
print(json.dumps([magic.decode(), version, frames, actors, head, rec, report['frames'], report['ending']['kind'], report['speakers']]))
`;

describe("cutscene commands", () => {
  test("without a disc every command answers NO_DISC", async () => {
    await withPage(session, "scenes-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of [
        ["scene_catalog", {}],
        ["scene_project_list", { pack: 3 }],
        ["scene_play", { req: { pack: 3, slot: 2, flags: [] } }],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
    });
  });

  test("the catalogue lists npc/3's scene and scene_play answers its playback document", async () => {
    await withPage(session, "scenes-disc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      const catalogue = await callInPage(page, "scene_catalog");
      assert.ok(catalogue.ok, JSON.stringify(catalogue.error));
      const three = catalogue.value.find((p) => p.pack === 3);
      assert.deepEqual(
        three.scenes.map((s) => [s.kind, s.slot, s.chunk, s.x, s.z]),
        [["trigger", 2, 5, 3, 4]],
      );

      const unknown = await callInPage(page, "scene_play", { req: { pack: 3, slot: 1, flags: [] } });
      assert.deepEqual(unknown, {
        ok: false,
        error: { code: "SCENE_UNKNOWN", message: "Actor 1 of npc/3 has no scene or conversation" },
      });

      const played = await callInPage(page, "scene_play", { req: { pack: 3, slot: 2, flags: [65] } });
      assert.ok(played.ok && played.bytes, JSON.stringify(played.error));
      const folder = await scratch();
      try {
        const file = join(folder.root, "scene.twsc");
        writeFileSync(file, Buffer.from(played.bytes));
        const reader = join(folder.root, "read_playback.py");
        writeFileSync(reader, playbackReader);
        const [magic, version, frames, actors, head, rec, reportFrames, ending, speakers] = JSON.parse(
          execFileSync("/usr/bin/python3", [reader, file], { encoding: "utf8" }),
        );
        assert.deepEqual([magic, version, head, rec], ["TWSC", 1, 114, 12]);
        assert.ok(frames > 1);
        assert.equal(reportFrames, frames);
        assert.equal(actors, 3);
        assert.equal(ending, "end");
        assert.deepEqual(speakers, ["Hello there"]);
      } finally {
        await folder.dispose();
      }
    });
  });
});
