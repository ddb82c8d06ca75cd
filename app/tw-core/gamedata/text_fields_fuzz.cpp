// Any bytes as the texts and text slots of a small executable (item table and
// toy roster, a string area before them) and as a new text for one slot:
// a refused write leaves the EXE as it was; a written one makes the slot read
// the new text, points it only at a text the EXE holds (or back at the base's
// address), and changes no byte but the slot and the room of its old text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace gd = tw::core::gamedata;
using tw::core::Bytes;

namespace {

constexpr std::uint32_t kRosterEnd = gd::kToyRosterAddress + gd::kToyRowSize * gd::kToyRowCount;
constexpr std::size_t kSlots = 24;  // item rows 0 to 7 and toy rows 0 to 3, name and description

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  tw::core::ByteSpan rest() const { return {data_ + at_, size_ - std::min(at_, size_)}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (unsigned k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::size_t pick = in.u8() % kSlots;
  const std::size_t base_pick = in.u8() % (kSlots + 1);  // kSlots: the base keeps the slot's own address
  std::string text(in.u8() % 24, ' ');
  for (char& c : text) c = static_cast<char>(in.u8());
  std::uint16_t targets[kSlots];
  for (auto& t : targets) t = in.u16();
  const tw::core::ByteSpan strings = in.rest().first(std::min<std::size_t>(in.rest().size(), 1024));

  // The strings lie right before the item table, four zero bytes after them;
  // the EXE ends with the roster.
  const std::uint32_t area = static_cast<std::uint32_t>(strings.size()) + 4;
  const std::uint32_t load = gd::kItemTableAddress - area;
  tw::core::release::BootExe project;
  project.load_address = load;
  project.bytes.assign(2048 + (kRosterEnd - load), 0);
  std::copy(strings.begin(), strings.end(), project.bytes.begin() + 2048);
  std::vector<std::uint32_t> slots;
  for (std::uint32_t row = 0; row < 8; ++row) {
    for (std::uint32_t field : {0u, 16u}) slots.push_back(*gd::exe_offset(project, gd::kItemTableAddress) + row * 20 + field);
  }
  for (std::uint32_t row = 0; row < 4; ++row) {
    for (std::uint32_t field : {0u, 20u}) slots.push_back(*gd::exe_offset(project, gd::kToyRosterAddress) + row * 24 + field);
  }
  for (std::size_t k = 0; k < kSlots; ++k) {
    // Into the strings; 0xFFFF is the null address, 0xFFFE one below the EXE.
    const std::uint16_t t = targets[k];
    put_u32(project.bytes, slots[k], t == 0xFFFF ? 0 : t == 0xFFFE ? load - 4 : load + t % area);
  }
  tw::core::release::BootExe base = project;
  if (base_pick < kSlots) put_u32(base.bytes, slots[pick], tw::core::load_u32le(project.bytes.data() + slots[base_pick]));

  const Bytes before = project.bytes;
  const std::uint32_t old = tw::core::load_u32le(before.data() + slots[pick]);
  std::vector<std::string> also;
  const auto written = gd::write_exe_text(project, base, slots[pick], text, "The name", also);
  if (!written) {
    if (project.bytes != before) std::abort();
    return 0;
  }
  if (project.bytes.size() != before.size()) std::abort();
  const std::uint32_t now = tw::core::load_u32le(project.bytes.data() + slots[pick]);
  const auto shown = gd::exe_text_at(project, now);
  const std::string_view shown_text =
      shown ? std::string_view(reinterpret_cast<const char*>(shown->data()), shown->size()) : std::string_view();
  if (shown_text != text) std::abort();
  const std::uint32_t base_address = tw::core::load_u32le(base.bytes.data() + slots[pick]);
  if (now != old && now != base_address && !shown) std::abort();

  // Bytes changed only in the slot and in the room of the old text.
  const auto old_at = gd::exe_offset(project, old);
  const std::uint64_t room = gd::exe_text_room(base, old);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (project.bytes[i] == before[i]) continue;
    if (i >= slots[pick] && i < slots[pick] + 4) continue;
    if (now == old && old_at && i >= *old_at && i <= *old_at + room) continue;
    std::abort();
  }
  // A text written in place is the text of every slot that shared it.
  if (now == old && project.bytes != before) {
    for (std::uint32_t s : slots) {
      if (tw::core::load_u32le(project.bytes.data() + s) != old) continue;
      const auto t = gd::exe_text_at(project, old);
      if (!t || std::string_view(reinterpret_cast<const char*>(t->data()), t->size()) != text) std::abort();
    }
  }
  return 0;
}
