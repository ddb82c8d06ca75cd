// Seeds for the JSON-RPC dispatcher: every method, a batch and ids of each kind.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(mcp_rpc) {
  using tw::fuzz_seeds::text_seed;
  // The batch mixes an object id, a notification without an id, a fractional id and a bare 7 that
  // is no message object. The edit seed leaves out "jsonrpc" and passes an empty object as its
  // line.
  return {
      text_seed("initialize", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"name":"a","title":"","version":"1"}}})"),
      text_seed("call", R"({"jsonrpc":"2.0","id":"x","method":"tools/call","params":{"name":"get_reference","arguments":{"topic":"script_dsl"}}})"),
      text_seed("batch", R"([{"id":{"k":1},"method":"tools/list"},{"method":"notifications/initialized"},{"id":2.5,"method":"ping"},7])"),
      text_seed("edit", R"({"id":3,"method":"tools/call","params":{"name":"edit_dialogue","arguments":{"pack":7,"lines":[{}],"dryRun":true}}})"),
  };
}
