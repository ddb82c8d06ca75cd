// The agent server as MCP clients reach it: the SDK's Streamable HTTP client
// against a headless editor, and its stdio client through `tarnwick --mcp`.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { McpError } from "@modelcontextprotocol/sdk/types.js";
import Ajv from "ajv";
import { startStandIn } from "../../../ui/e2e/emulator.mjs";
import { TARNWICK, freePort, pageCall, scratch, startAgentEditor } from "./editor.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const GOLDEN = path.join(here, "..", "testdata", "tools_list.json");
const CLIENT = { name: "tw-node-tests", version: "1.0.0" };
const EDITS_OFF =
  "The user turned off agent edits in Tarnwick (Settings → AI agents → Let agents change the project). Reading " +
  "still works; ask them to turn it on. (AGENT_EDITS_OFF)";
const NO_PROJECT = "Open or create a project to use the construction kit. (NO_PROJECT)";
const NOT_RUNNING = "Start the game on the Play screen first. (INPROC_NOT_RUNNING)";
const unreachable = (port) =>
  `Can't reach Tarnwick on 127.0.0.1:${port} (Connection refused). Open Tarnwick and turn on Settings → AI agents → ` +
  "Allow agents to connect.";

let work;
let server;

before(async () => {
  work = await scratch();
  server = await startAgentEditor(work.root);
});

after(async () => {
  const ended = await server?.editor.stop();
  await work?.dispose();
  if (ended) assert.notEqual(ended.signal, "SIGKILL", "tarnwick had to be killed");
});

async function httpClient() {
  const transport = new StreamableHTTPClientTransport(server.url);
  const client = new Client(CLIENT);
  await client.connect(transport);
  return { client, transport };
}

function stdioTransport(port) {
  return new StdioClientTransport({ command: TARNWICK(), args: ["--mcp", "--port", String(port)], stderr: "pipe" });
}

/** The text items of a tool result. */
const texts = (result) => result.content.filter((c) => c.type === "text").map((c) => c.text);

/** Runs `body` and answers the McpError it must throw. */
async function rpcError(body) {
  try {
    await body();
  } catch (error) {
    assert.ok(error instanceof McpError, `not an McpError: ${error}`);
    return error;
  }
  assert.fail("the call succeeded");
}

/** The calls every transport must answer alike: status, reference, ping, an unknown tool. */
async function commonCalls(client) {
  const status = await client.callTool({ name: "get_status" });
  assert.equal(status.isError, false);
  const body = JSON.parse(texts(status)[0]);
  assert.deepEqual(
    { disc: body.disc, project: body.project, emulator: body.emulator, app: body.app },
    { disc: null, project: null, emulator: null, app: { name: "Tarnwick", version: client.getServerVersion().version } },
  );
  assert.match(body.next, /^No disc is open\./);

  for (const topic of ["text_markup", "script_dsl", "ids", "house_design"]) {
    const reference = await client.callTool({ name: "get_reference", arguments: { topic } });
    assert.equal(reference.isError, false, topic);
    const answer = JSON.parse(texts(reference)[0]);
    assert.equal(answer.topic, topic);
    assert.ok(answer.text.length > 200, topic);
    if (topic === "text_markup") assert.match(answer.text, /^Dialogue text markup/);
  }
  // Not ASCII on the way back: the relay passes UTF-8 through unchanged.
  const unknown = await client.callTool({ name: "get_reference", arguments: { topic: "maps" } });
  assert.equal(unknown.isError, true);
  assert.deepEqual(texts(unknown), ["No topic “maps”: text_markup, script_dsl, ids or house_design. (BAD_ARGUMENTS)"]);
  // A table of the other data tool's names the tables to use, before any disc is read.
  const table = await client.callTool({ name: "get_game_data", arguments: { table: "item" } });
  assert.equal(table.isError, true);
  assert.deepEqual(texts(table), [
    "No table “item”: items, toys, shops, encounters or growth (item records are read within items). (BAD_ARGUMENTS)",
  ]);

  assert.deepEqual(await client.ping(), {});

  for (const name of ["no_such_tool", "GET_STATUS", " get_status"]) {
    const error = await rpcError(() => client.callTool({ name }));
    assert.equal(error.code, -32602, name);
    assert.equal(error.message, `MCP error -32602: Unknown tool: ${name}`);
  }
}

describe("over Streamable HTTP", () => {
  test("the tool list is the catalogue's 58 tools, and every input schema compiles", async () => {
    const { client } = await httpClient();
    try {
      const { tools } = await client.listTools();
      const golden = JSON.parse(await readFile(GOLDEN, "utf8"));
      assert.equal(tools.length, 58);
      assert.deepEqual(tools, golden.tools);
      const ajv = new Ajv({ strict: true, allowUnionTypes: true, allErrors: true });
      for (const tool of tools) {
        assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
      }
      // A schema that compiles also has to mean what it says.
      const getEnemy = ajv.compile(tools.find((t) => t.name === "get_enemy").inputSchema);
      assert.equal(getEnemy({ index: 2 }), true);
      assert.equal(getEnemy({ index: 112 }), false);
      assert.equal(getEnemy({ index: 2, extra: 1 }), false);
    } finally {
      await client.close();
    }
  });

  test("get_status, get_reference, ping and unknown tools", async () => {
    const { client } = await httpClient();
    try {
      assert.equal(client.getServerVersion().name, "tarnwick");
      await commonCalls(client);
    } finally {
      await client.close();
    }
  });

  test("place_design runs its body or is refused while edits are off; walk_design drives the game whatever the switch says", async () => {
    const { client } = await httpClient();
    const configure = (allowEdits) =>
      pageCall(server.editor.address, "agents_configure", { agents: { enabled: true, port: server.port, allowEdits } });
    try {
      const cases = [
        // [tool, arguments, answer with edits on, answer with edits off]
        ["place_design", { id: "cottage", chunk: 78 }, NO_PROJECT, EDITS_OFF],
        ["walk_design", { leave: true }, NOT_RUNNING, NOT_RUNNING],
      ];
      for (const [allow, column] of [
        [true, 2],
        [false, 3],
      ]) {
        const configured = await configure(allow);
        assert.ok(configured.ok, JSON.stringify(configured.error));
        for (const row of cases) {
          const result = await client.callTool({ name: row[0], arguments: row[1] });
          assert.equal(result.isError, true, row[0]);
          assert.deepEqual(texts(result), [row[column]], `${row[0]} with edits ${allow ? "on" : "off"}`);
        }
      }
      const status = JSON.parse(texts(await client.callTool({ name: "get_status" }))[0]);
      assert.equal(status.agentEdits, false);
    } finally {
      await configure(true);
      await client.close();
    }
  });

  test("with edits off, every tool that changes or discards project work answers AGENT_EDITS_OFF", async () => {
    // The catalogue's changing and discarding tools, with and without bodies;
    // emulator_push changes only the emulator's disc, but is an edit all the same.
    const changing = [
      "snapshot_project", "revert_file", "edit_enemy", "edit_game_data", "edit_dialogue", "edit_script", "new_area",
      "link_door", "remove_door", "add_actor", "remove_actor", "stream_music", "remove_music", "add_sound",
      "remove_sound", "build_image", "emulator_push", "save_design", "place_design",
    ];
    const { client } = await httpClient();
    const configure = (allowEdits) =>
      pageCall(server.editor.address, "agents_configure", { agents: { enabled: true, port: server.port, allowEdits } });
    try {
      const { tools } = await client.listTools();
      const configured = await configure(false);
      assert.ok(configured.ok, JSON.stringify(configured.error));
      for (const name of changing) {
        const tool = tools.find((t) => t.name === name);
        assert.equal(tool?.annotations.readOnlyHint, false, name);
        // Arguments that no body would take: the gate answers before they are read.
        const result = await client.callTool({ name, arguments: {} });
        assert.equal(result.isError, true, name);
        assert.deepEqual(texts(result), [EDITS_OFF], name);
      }
      // The reading tools still answer.
      const flags = await client.callTool({ name: "find_flags", arguments: { query: "ferry" } });
      assert.equal(flags.isError, false, texts(flags).join());
    } finally {
      await configure(true);
      await client.close();
    }
  });

  test("the emulator tools drive a stand-in PCSX-Redux the user started", async () => {
    // The stand-in emulator program, started as a user would start Redux with
    // the editor's script; it says so once it listens.
    const profile = path.join(work.root, "redux");
    const port = await freePort();
    const iso = path.join(profile, "game.cue");
    const { child: redux } = await startStandIn({
      profile,
      iso,
      bios: path.join(profile, "bios.bin"),
      port,
      files: { "bios.bin": "x" },
    });
    const { client } = await httpClient();
    try {
      const call = async (name, args) => {
        const result = await client.callTool({ name, arguments: args });
        return [result.isError, ...result.content.map((c) => (c.type === "text" ? c.text : `${c.type} ${c.mimeType} ${c.data}`))];
      };
      assert.deepEqual(await call("emulator_connect", { port }), [
        false,
        `{"chunk":39,"launched":false,"lua":true,"port":${port},"running":true}`,
      ]);
      assert.deepEqual(await call("emulator_warp", { chunk: 39, x: 5 }), [true, "Give both x and z, or neither. (BAD_ARGUMENTS)"]);
      assert.deepEqual(await call("emulator_warp", { chunk: 39 }), [false, '{"arrived":true,"at":null,"chunk":39}']);
      assert.deepEqual(await call("emulator_push", {}), [true, "The project has no changed files. (NOTHING_TO_PUSH)"]);
      const still = Buffer.from(`still picture of ${iso}`).toString("base64");
      assert.deepEqual(await call("emulator_screenshot", {}), [
        false,
        `image image/png ${still}`,
        "The emulator's current frame.",
      ]);
      // The user's own emulator keeps running and attached, and the status names it.
      assert.deepEqual(await call("emulator_stop"), [false, '{"stopped":true}']);
      assert.equal((await call("emulator_screenshot", {}))[0], false);
      assert.deepEqual(JSON.parse((await call("get_status", {}))[1]).emulator, { launched: false, port });
    } finally {
      // Detached again, so the later calls see an editor with no emulator.
      await pageCall(server.editor.address, "emu_disconnect");
      redux.kill();
      await client.close();
    }
  });

  test("the play tools answer for the editor's own emulator with no game running", async () => {
    const { client } = await httpClient();
    try {
      const call = async (name, args) => {
        const result = await client.callTool({ name, arguments: args });
        return [result.isError, ...texts(result)];
      };
      const notRunning = "Start the game on the Play screen first. (INPROC_NOT_RUNNING)";
      assert.deepEqual(await call("play_start", { village: false }), [true, "No disc is open. (NO_DISC)"]);
      assert.deepEqual(await call("play_status", ["ignored"]), [
        false,
        '{"booting":false,"chunk":null,"error":null,"fps":0.0,"frame":0,"knight":null,"paused":false,"running":false,"runs":null}',
      ]);
      assert.deepEqual(await call("play_press", { buttons: ["cross"] }), [true, notRunning]);
      assert.deepEqual(await call("play_press", { buttons: ["jump"], frames: 3 }), [
        true,
        'No PS1 button "jump": use up, down, left, right, cross, circle, square, triangle, l1, r1, l2, r2, start, ' +
          "select. (INPROC_BUTTON)",
      ]);
      assert.deepEqual(await call("play_warp", { chunk: 79, x: 10, z: -10 }), [true, notRunning]);
      assert.deepEqual(await call("play_warp", { chunk: 79, x: 10 }), [
        true,
        "Give both x and z, or neither. (BAD_ARGUMENTS)",
      ]);
      assert.deepEqual(await call("play_sync", {}), [true, notRunning]);
      assert.deepEqual(await call("play_screenshot", {}), [true, notRunning]);
      assert.deepEqual(await call("play_stop"), [false, '{"stopped":true}']);
    } finally {
      await client.close();
    }
  });

  test("terminateSession ends the session: the editor forgets the client", async () => {
    const clients = async () => {
      const status = await pageCall(server.editor.address, "agents_status");
      assert.ok(status.ok, JSON.stringify(status.error));
      return status.value.clients.filter((c) => c.name === "tw-ending-client");
    };
    const transport = new StreamableHTTPClientTransport(server.url);
    const client = new Client({ name: "tw-ending-client", version: "2.0.0" });
    await client.connect(transport);
    try {
      assert.match(transport.sessionId, /^tw-[0-9a-f]{32}$/);
      assert.equal((await clients()).length, 1);
      await transport.terminateSession();
      assert.equal(transport.sessionId, undefined);
      assert.deepEqual(await clients(), []);
    } finally {
      await client.close();
    }
  });
});

describe("over standard input and output (tarnwick --mcp)", () => {
  test("the relay carries the same calls to the running editor", async () => {
    const client = new Client(CLIENT);
    await client.connect(stdioTransport(server.port));
    try {
      const { tools } = await client.listTools();
      assert.equal(tools.length, 58);
      await commonCalls(client);
      const result = await client.callTool({ name: "walk_design", arguments: { leave: true } });
      assert.equal(result.isError, true);
      assert.deepEqual(texts(result), [NOT_RUNNING]);
    } finally {
      await client.close();
    }
  });

  test("with no editor listening, initialize gets the relay's -32000 error and one diagnostic", async () => {
    const port = await freePort();
    const transport = stdioTransport(port);
    const stderr = [];
    transport.stderr.on("data", (chunk) => stderr.push(chunk));
    const client = new Client(CLIENT);
    try {
      const error = await rpcError(() => client.connect(transport));
      assert.equal(error.code, -32000);
      assert.equal(error.message, `MCP error -32000: ${unreachable(port)}`);
    } finally {
      await client.close();
    }
    const lines = Buffer.concat(stderr).toString().split("\n").filter(Boolean);
    assert.deepEqual(lines, [`tarnwick --mcp: ${unreachable(port)}`]);
  });
});
