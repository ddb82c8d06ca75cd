// Seeds for the request reader: a POST with a body, a GET, refused lengths.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(mcp_request) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("post", "POST /mcp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:7811\r\nContent-Type: application/json\r\n"
                        "Mcp-Session-Id: tw-1-1\r\nContent-Length: 40\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"),
      text_seed("get", "GET /health HTTP/1.1\r\nhost: [::1]:7811\r\nOrigin: http://localhost:5173\r\n\r\n"),
      text_seed("too-large", "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: +8388609\r\n\r\n{}"),
      text_seed("two-lengths", "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\ncontent-length: 3\r\n\r\n{}"),
  };
}
