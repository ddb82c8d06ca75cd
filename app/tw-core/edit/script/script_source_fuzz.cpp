// An actor's program as source from an arbitrary project pack against a
// fixed retail pack: it stays inside the bytes, and any source it prints
// parses without syntax errors. (New text holding a '{' byte prints as markup
// the text encoder refuses; that belongs to the markup, not to this road.)

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/testing/pack_builder.hpp"

using namespace tw::core;
using namespace tw::core::edit::script_edit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes retail = testing::dialogue_pack().bytes;
  if (size < 1) return 0;
  auto src = script_source_for_actor(retail, ByteSpan(data + 1, size - 1), data[0] % 4, "npc/0");
  if (!src) return 0;
  for (const auto& d : script::parse_script_text(src->dsl).diagnostics) {
    if (d.level == script::Severity::Error && d.code.starts_with("DSL_")) __builtin_trap();
  }
  return 0;
}
