/*
 * Turns a model file's raw bytes into located parts and puts changed parts back. An id resolves to
 * a kind, the kind picks a KindLayout, and the layout's numbers index the offset table that
 * split_offset_table reads. read_model_file builds on locate_model_parts, parse_tmd and
 * find_model_binding, and model_file_texture builds on read_model_file. Edits run the other way:
 * replace_model_part picks a section, split_model_file swaps its bytes and rebuild_model_file lays
 * the file out again. No state is kept between calls; edits return new bytes and leave the old
 * file as it was.
 */
#include "tw-core/model/model/model_file.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>

#include "tw-core/container/offset_table.hpp"
#include "tw-core/container/tim.hpp"

namespace tw::core::model {
namespace {

std::unexpected<EditError> table_bad() {
  return edit_error("CONTAINER_BAD", "The file's section table doesn't parse.");
}

// std::from_chars takes no plus sign, so one is stripped first: "+7" gives 7, while "+" and "++7"
// give none. A value past 32 bits, such as 4294967296, comes back as an error code and also gives
// none.
std::optional<std::uint32_t> decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The end is summed in 64 bits because offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
// bits and seem to fit. A section that ends exactly at the file's end is kept.
std::optional<ByteRange> present(const container::Section& s, std::uint64_t file_size) {
  const std::uint64_t end = std::uint64_t{s.offset} + s.size;
  if (end > 0xFFFFFFFFull || end > file_size) return std::nullopt;
  return ByteRange{s.offset, s.size};
}

}  // namespace

std::string_view model_kind_name(ModelFileKind kind) {
  switch (kind) {
    case ModelFileKind::Toy: return "Toy";
    case ModelFileKind::Enemy: return "Enemy";
    case ModelFileKind::Knight: return "Knight";
    case ModelFileKind::Pb: return "Pb";
    case ModelFileKind::Bf: return "Bf";
    case ModelFileKind::Sys6Knight: return "Sys6Knight";
    case ModelFileKind::Sys6Baby: return "Sys6Baby";
  }
  return "Toy";
}

// Values follow KindLayout's field order: the section count, then zero-based indices of model,
// effect model, texture, pose block and sequences. Each kind with a section count also has a model
// and a pose block; replace_model_part relies on that when it dereferences the index, so a new row
// must keep it.
KindLayout model_kind_layout(ModelFileKind kind) {
  switch (kind) {
    case ModelFileKind::Toy: return {8, 7, 4, 6, 0, 1};
    case ModelFileKind::Enemy: return {7, 5, 1, 3, 0, 6};
    case ModelFileKind::Knight: return {4, 1, std::nullopt, 2, 0, 3};
    case ModelFileKind::Pb: return {6, 4, 1, std::nullopt, 0, std::nullopt};
    case ModelFileKind::Bf: return {};
    case ModelFileKind::Sys6Knight: return {4, 0, std::nullopt, std::nullopt, 2, std::nullopt};
    case ModelFileKind::Sys6Baby: return {4, 1, std::nullopt, std::nullopt, 3, std::nullopt};
  }
  return {};
}

std::optional<std::pair<std::string, ModelFileKind>> parse_model_id(std::string_view id) {
  // The suffix picks one of two models in the same file, so both ids return the file id sys/6. A
  // plain sys/6 skips this block, parses as number 6 and ends at the last return with none.
  if (id.size() > 5 && id.starts_with("sys/6#")) {
    if (id == "sys/6#baby") return std::pair{std::string("sys/6"), ModelFileKind::Sys6Baby};
    if (id == "sys/6#knight") return std::pair{std::string("sys/6"), ModelFileKind::Sys6Knight};
    return std::nullopt;
  }
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto n = decimal(id.substr(slash + 1));
  if (!n) return std::nullopt;
  const std::string_view prefix = id.substr(0, slash);
  const std::string self(id);
  if (prefix == "toy") return std::pair{self, ModelFileKind::Toy};
  // enemy/0 and enemy/1 use the four-section Knight layout; enemy/2 and up use the seven-section
  // one.
  if (prefix == "enemy") return std::pair{self, *n <= 1 ? ModelFileKind::Knight : ModelFileKind::Enemy};
  if (prefix == "knight") {
    if (*n == 0) return std::pair{self, ModelFileKind::Knight};
    // knight/1 and knight/2 are aliases of enemy/0 and enemy/1, hence the minus 1. knight/0 keeps
    // its own file id.
    if (*n <= 2) return std::pair{fmt::format("enemy/{}", *n - 1), ModelFileKind::Knight};
    return std::nullopt;
  }
  if (prefix == "pb") return std::pair{self, ModelFileKind::Pb};
  if (prefix == "bf") return std::pair{self, ModelFileKind::Bf};
  return std::nullopt;
}

std::optional<ModelParts> locate_model_parts(std::uint8_t kind_number, ByteSpan file) {
  // The number is clamped before the cast, so the layout lookup gets a real enumerator and the
  // section count dereferenced below has a value.
  const ModelFileKind kind = kind_number > 6 ? ModelFileKind::Toy : static_cast<ModelFileKind>(kind_number);
  ModelParts parts;
  if (kind == ModelFileKind::Bf) {
    if (file.size() < 8) return std::nullopt;
    const std::uint32_t o1 = load_u32le(file.data()), o2 = load_u32le(file.data() + 4);
    if (o2 > file.size()) return std::nullopt;
    // The model runs to the end of the file: with 0x50 bytes and o2 = 0x30 it is 0x20 long. An o2
    // equal to the file size gives an empty range, which parse_tmd then refuses.
    parts.model = ByteRange{o2, static_cast<std::uint32_t>(file.size() - o2)};
    // The test keeps o2 - o1 from wrapping, and since o2 is already within the file, the texture
    // range is too.
    if (o1 <= o2) parts.texture = ByteRange{o1, o2 - o1};
    return parts;
  }
  const KindLayout layout = model_kind_layout(kind);
  auto sections = container::split_offset_table(file, *layout.sections);
  if (!sections) return std::nullopt;
  auto take = [&](std::optional<std::uint32_t> i) -> std::optional<ByteRange> {
    if (!i) return std::nullopt;
    return present((*sections)[*i], file.size());
  };
  parts.model = take(layout.model);
  // The model is the one part a file can't do without. The others may be none, either because the
  // kind lacks them or because their section runs past the end.
  if (!parts.model) return std::nullopt;
  parts.effect_model = take(layout.effect_model);
  parts.texture = take(layout.texture);
  parts.pose_block = take(layout.pose_block);
  return parts;
}

// Counts uses per pair, reading tpage from the high half of word 1 and clut from the high half of
// word 0, as decode_tmd_primitive does. Mode bit 0x04 marks a textured primitive. A model without
// one gives none.
std::optional<std::pair<std::uint16_t, std::uint16_t>> find_model_binding(const TmdModel& model) {
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint64_t> uses;
  for (const TmdObject& o : model.objects)
    for (const TmdPrimitive& p : o.primitives)
      if ((p.mode & 0x04) && p.words.size() >= 2)
        ++uses[{static_cast<std::uint16_t>(p.words[1] >> 16), static_cast<std::uint16_t>(p.words[0] >> 16)}];
  std::optional<std::pair<std::uint16_t, std::uint16_t>> best;
  std::uint64_t most = 0;
  for (const auto& [pair, n] : uses)  // ascending, so the first of equals wins
    if (n > most) most = n, best = pair;
  return best;
}

EditResult<LoadedModel> read_model_file(ModelFileKind kind, ByteSpan file) {
  auto parts = locate_model_parts(static_cast<std::uint8_t>(kind), file);
  if (!parts) return table_bad();
  auto model = parse_tmd(file.subspan(parts->model->offset, parts->model->size));
  if (!model) return std::unexpected(model.error());
  LoadedModel loaded{*parts, std::move(*model), std::nullopt};
  auto pair = find_model_binding(loaded.model);
  // An untextured model is still a successful load, just without a binding.
  if (!pair) return loaded;
  const auto [tpage, clut] = *pair;
  // Bits 0 to 3 of tpage count columns of 64 video memory words, and bit 4 selects the lower half
  // at row 256. Page word 8 therefore starts at (512, 0).
  const std::uint32_t page_x = (tpage & 0xFu) * 64, page_y = (tpage & 0x10u) ? 256 : 0;
  const std::uint32_t depth = (tpage >> 7) & 3u;
  // Texels per 16-bit word: 4 at 4 bits, 2 at 8 bits, 1 otherwise. A page is 256 texels wide, so
  // it spans 64, 128 or 256 words.
  const std::uint32_t t = depth == 0 ? 4 : depth == 1 ? 2 : 1;
  const std::uint32_t page_words = depth == 0 ? 64 : depth == 1 ? 128 : 256;
  // The whole page is the fallback. It stays when the texture is absent, doesn't parse or starts
  // outside the page the model uses.
  TextureBinding b{tpage, clut, 0, 0, 256, 256};
  if (parts->texture) {
    auto tim = container::parse_tim(file.subspan(parts->texture->offset, parts->texture->size));
    if (tim && tim->image.x >= page_x && tim->image.x < page_x + page_words && tim->image.y >= page_y &&
        tim->image.y < page_y + 256) {
      // Image x is in words and u in texels. An image at (544, 10) in a 4-bit page at 512 gives u
      // = 32 * 4 = 128 and v = 10; 16 words of width become 64 texels.
      const std::uint32_t u = (tim->image.x - page_x) * t, v = tim->image.y - page_y;
      b.origin_u = static_cast<std::uint16_t>(u);
      b.origin_v = static_cast<std::uint16_t>(v);
      // The width is cut at the page's right edge, so origin plus width stays within 256.
      b.width = static_cast<std::uint16_t>(std::min<std::uint32_t>(256 - std::min<std::uint32_t>(u, 255), tim->image.w * t));
      b.height = static_cast<std::uint16_t>(std::min<std::uint32_t>(256 - std::min<std::uint32_t>(v, 255), tim->image.h));
    }
  }
  loaded.binding = b;
  return loaded;
}

std::optional<ModelTexture> model_file_texture(ModelFileKind kind, ByteSpan file) {
  std::size_t section = 0, n = 0;
  // These numbers repeat the texture index and section count of model_kind_layout, so the two must
  // change together.
  switch (kind) {
    case ModelFileKind::Toy: section = 6, n = 8; break;
    case ModelFileKind::Enemy: section = 3, n = 7; break;
    case ModelFileKind::Knight: section = 2, n = 4; break;
    default: return std::nullopt;
  }
  auto sections = container::split_offset_table(file, n);
  if (!sections) return std::nullopt;
  const std::uint32_t offset = (*sections)[section].offset;
  auto tim = container::parse_tim(file.subspan(offset));
  if (!tim) return std::nullopt;
  auto loaded = read_model_file(kind, file);
  if (!loaded) return std::nullopt;
  ModelTexture out{offset, 0, 0};
  if (loaded->binding && tim->has_clut) {
    // The clut word holds x / 16 in its low 6 bits and y above them: 32002 is x = 32, y = 500. In
    // a palette block at (32, 499), 16 by 2, that is row 1, column 0. With no match both stay 0.
    const std::uint32_t cx = (loaded->binding->clut & 0x3Fu) * 16, cy = loaded->binding->clut >> 6;
    const container::TimRect& r = tim->clut_rect;
    if (cx >= r.x && cx < std::uint32_t{r.x} + r.w && cy >= r.y && cy < std::uint32_t{r.y} + r.h) {
      out.row = cy - r.y;
      // An 8-bit palette spans 256 entries and a 4-bit one 16, so the shift turns an x distance
      // into a palette number.
      out.column = tim->bpp == 8 ? (cx - r.x) >> 8 : (cx - r.x) >> 4;
    }
  }
  return out;
}

EditResult<std::vector<Bytes>> model_file_sections(ByteSpan file, std::size_t n) {
  auto sections = container::split_offset_table(file, n);
  if (!sections) return table_bad();
  std::vector<Bytes> out;
  for (const container::Section& s : *sections)
    out.emplace_back(file.begin() + s.offset, file.begin() + s.offset + s.size);
  return out;
}

EditResult<Bytes> rebuild_model_file(ByteSpan old_file, std::size_t n, const std::vector<Bytes>& sections) {
  auto table = container::split_offset_table(old_file, n);
  if (!table || sections.size() != n) return table_bad();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sections are laid out in file order, which needn't be table order. The stable sort keeps table
  // order between equal offsets.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return (*table)[a].offset < (*table)[b].offset; });
  // Everything before the first section is copied as it was; the table inside it is overwritten at
  // the end.
  const std::uint32_t smallest = n == 0 ? static_cast<std::uint32_t>(old_file.size()) : (*table)[order[0]].offset;
  Bytes out(old_file.begin(), old_file.begin() + smallest);
  std::vector<std::uint32_t> starts(n, 0);
  for (std::size_t i : order) {
    // At most 3 zero bytes are added to restore the old remainder modulo 4. A section grown by 6
    // thus pushes an aligned neighbour by 8.
    std::size_t at = out.size();
    while (at % 4 != (*table)[i].offset % 4) ++at;
    out.resize(at, 0);
    starts[i] = static_cast<std::uint32_t>(at);
    out.insert(out.end(), sections[i].begin(), sections[i].end());
  }
  for (std::size_t i = 0; i < n; ++i) store_u32le(out.data() + 4 * i, starts[i]);
  // A length already on the boundary stays: 2048 remains 2048, and 2049 becomes 4096.
  out.resize((out.size() + 2047) / 2048 * 2048, 0);
  return out;
}

EditResult<Bytes> split_model_file(ModelFileKind kind, ByteSpan file, std::size_t index, ByteSpan section) {
  const KindLayout layout = model_kind_layout(kind);
  if (!layout.sections) return edit_error("MODEL_TARGET", "{} files can't take an imported model.", model_kind_name(kind));
  auto sections = model_file_sections(file, *layout.sections);
  if (!sections) return std::unexpected(sections.error());
  if (index >= sections->size()) return edit_error("CONTAINER_BAD", "No section {}.", index);
  (*sections)[index].assign(section.begin(), section.end());
  return rebuild_model_file(file, *layout.sections, *sections);
}

EditResult<Bytes> replace_model_part(ModelFileKind kind, ByteSpan file, ModelPart which, ByteSpan bytes) {
  const KindLayout layout = model_kind_layout(kind);
  if (!layout.sections) return edit_error("MODEL_TARGET", "{} files can't take an imported model.", model_kind_name(kind));
  auto index = which == ModelPart::Model ? layout.model : layout.pose_block;
  return split_model_file(kind, file, *index, bytes);
}

// Reports use against cap and rejects nothing itself; going over is for the caller to judge.
std::vector<Budget> model_file_budgets(ModelFileKind kind, ByteSpan file, std::uint32_t built, std::uint32_t retail) {
  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.size(), 0xFFFFFFFFu));
  std::vector<Budget> out;
  switch (kind) {
    case ModelFileKind::Toy: {
      out.push_back({"Staging buffer (file size over)", length, 0x20000});
      // The size is the built packet plus sections 0 to 4, measured from the start of section 0 to
      // the start of section 5. If the table doesn't parse, this entry is left out.
      if (auto s = container::split_offset_table(file, 8))
        out.push_back({"Toy slot (TW packet size over)", built + ((*s)[5].offset - (*s)[0].offset), 0xE000});
      break;
    }
    case ModelFileKind::Pb: out.push_back({"Baby form area (below OVR03)", length, 0x37800}); break;
    case ModelFileKind::Bf: break;
    default: out.push_back({"Retail file size (heap headroom unmeasured)", length, retail}); break;
  }
  return out;
}

}  // namespace tw::core::model
