// The construction kit's library through the page client on `tarnwick
// --headless`: picture ids that would reach files outside the project's
// `prefabs` folder are refused before anything is read, a stored picture is
// answered as its bytes, and the stock catalogue is listed with the project's
// stock prefabs.

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("kit library", () => {
  test("picture ids stay inside the library", async () => {
    await withPage(session, "kit-library", [], async (page) => {
      // Without a project the listings are empty and the pictures refused.
      await page.goto(`${session.editor.address}#/welcome`);
      assert.deepEqual(await call(page, "kit_prefabs", {}), []);
      const bare = await callInPage(page, "kit_prefab_thumb", { id: "tree" });
      assert.deepEqual(bare, {
        ok: false,
        error: { code: "NO_PROJECT", message: "Open or create a project to use the construction kit." },
      });

      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      const project = (await call(page, "project_current", {})) ?? (await call(page, "project_create", { name: "Kit library" }));
      const prefabs = path.join(project.path, "prefabs");
      await mkdir(prefabs, { recursive: true });
      // What "../x" would open if it were joined to the folder as it is.
      await writeFile(path.join(project.path, "x.thumb.png"), "outside the library");
      await writeFile(path.join(project.path, "x.png"), "outside the library");
      for (const cmd of ["kit_prefab_thumb", "kit_prefab_preview"]) {
        for (const id of ["../x", "..\\x", "a/b", "c:x"]) {
          const answer = await callInPage(page, cmd, { id });
          assert.equal(answer.ok, false, `${cmd} ${id}`);
          assert.equal(answer.error.code, "PREFAB_MISSING", `${cmd} ${id}`);
        }
      }

      // The library's own picture is answered as it is stored.
      await writeFile(path.join(prefabs, "tree.thumb.png"), Buffer.from([137, 80, 78, 71]));
      assert.deepEqual(await callInPage(page, "kit_prefab_thumb", { id: "tree" }), { ok: true, bytes: [137, 80, 78, 71] });

      const stock = await call(page, "kit_stock", {});
      assert.equal(stock.length, 108);
      assert.ok(stock.every((entry) => entry.prefab === null));
      assert.deepEqual(
        stock.find((entry) => entry.id === "log-wall-blue"),
        { id: "log-wall-blue", name: "Log wall", category: "House parts", chunk: 78, part: "wall", roof: "blue", prefab: null },
      );
    });
  });
});
