// Seeds for the slot record target: records as the editor writes them, an
// old one without the patches digest, and the shapes the reader refuses.

#include "fuzz_seeds.hpp"
#include "editor/commands/play/slot_files.hpp"

TW_FUZZ_SEEDS(slot_record) {
  using tw::fuzz_seeds::text_seed;
  tw::editor::commands::StateSlot slot;
  slot.slot = 3;
  slot.saved_at = "2026-12-19T16:00:00Z";
  slot.frame = 12345;
  slot.chunk = 78;
  slot.tag = "core-1 exe-abc";
  slot.patches = "0123456789abcdef0123456789abcdef01234567";
  return {
      text_seed("written", tw::editor::commands::slot_record_text(slot)),
      text_seed("old", R"({"slot":2,"savedAt":"2026-01-01T00:00:00Z","frame":9,"chunk":null,"tag":"t","thumb":null})"),
      text_seed("string-frame", R"({"slot":2,"savedAt":null,"frame":"9","chunk":null,"tag":"t","thumb":null})"),
      text_seed("duplicate", R"({"slot":2,"slot":3,"savedAt":null,"frame":9,"chunk":null,"tag":"t","thumb":null})"),
      text_seed("trailing", R"({"slot":2,"savedAt":null,"frame":9,"chunk":null,"tag":"t","thumb":null} x)"),
  };
}
