/*
 * Reads TMD models into records and primitives, writes them back, and decodes single primitives
 * into faces. parse_tmd keeps the offsets, table sizes, declared normal counts and trailing bytes
 * next to the objects. encode_tmd uses them to choose between two writers: if tmd_keeps_layout
 * finds the sizes unchanged, encode_kept puts the tables back at their old offsets, otherwise
 * encode_fresh packs a new layout. Whoever edits a parsed model must therefore leave those kept
 * fields alone, or the choice and the offsets no longer fit the data.
 */
#include "tw-core/model/tmdcodec/tmd_codec.hpp"

#include <algorithm>

namespace tw::core::model {
namespace {

constexpr std::uint32_t kTmdId = 0x41;
// The header is three 32-bit words: ID, flags and object count. An object entry is seven: offset
// and count for vertices, normals and primitives, then the scale.
constexpr std::uint64_t kHeader = 12;
constexpr std::uint64_t kEntry = 28;
// With this flag bit set, offsets count from the start of the file; without it, from the end of
// the 12-byte header. Readers and writers express this as a base of 0 or 12.
constexpr std::uint32_t kAbsolute = 1;

std::unexpected<EditError> bad(std::string sentence) { return std::unexpected(EditError{"TMD_BAD", std::move(sentence)}); }

// A record is four signed 16-bit values, 8 bytes in all; the fourth is kept so that it can be
// written back.
TmdRecord read_record(const std::uint8_t* p) {
  return {static_cast<std::int16_t>(load_u16le(p)), static_cast<std::int16_t>(load_u16le(p + 2)),
          static_cast<std::int16_t>(load_u16le(p + 4)), static_cast<std::int16_t>(load_u16le(p + 6))};
}

void write_record(Bytes& out, std::uint64_t at, const TmdRecord& r) {
  for (int k = 0; k < 4; ++k) store_u16le(out.data() + at + 2 * k, static_cast<std::uint16_t>(r[k]));
}

std::size_t table_bytes(const TmdObject& o) {
  std::size_t n = 0;
  for (const TmdPrimitive& p : o.primitives) n += primitive_bytes(p);
  return n;
}

// The buffer must already be large enough, as nothing grows here. A packet is a 4-byte header
// followed by its words. The word count isn't stored in TmdPrimitive but taken from the words, and
// it has one byte in the header, so 255 words is the most a packet can state.
void write_primitives(Bytes& out, std::uint64_t at, const TmdObject& o) {
  for (const TmdPrimitive& p : o.primitives) {
    out[at] = p.olen;
    out[at + 1] = static_cast<std::uint8_t>(p.words.size() & 0xFF);
    out[at + 2] = p.flag;
    out[at + 3] = p.mode;
    at += 4;
    for (std::uint32_t w : p.words) {
      store_u32le(out.data() + at, w);
      at += 4;
    }
  }
}

void write_header(Bytes& out, std::uint32_t flags, std::size_t count) {
  store_u32le(out.data(), kTmdId);
  store_u32le(out.data() + 4, flags);
  store_u32le(out.data() + 8, static_cast<std::uint32_t>(count));
}

void write_entry(Bytes& out, std::size_t i, std::uint32_t v_off, std::size_t v_n, std::uint32_t n_off,
                 std::size_t n_n, std::uint32_t p_off, std::size_t p_n, std::uint32_t scale) {
  std::uint8_t* e = out.data() + kHeader + kEntry * i;
  store_u32le(e, v_off);
  store_u32le(e + 4, static_cast<std::uint32_t>(v_n));
  store_u32le(e + 8, n_off);
  store_u32le(e + 12, static_cast<std::uint32_t>(n_n));
  store_u32le(e + 16, p_off);
  store_u32le(e + 20, static_cast<std::uint32_t>(p_n));
  store_u32le(e + 24, scale);
}

// Needs offsets and one entry in them per object, which tmd_keeps_layout checks before encode_tmd
// calls this. Tables are written in object order, so where two share bytes the later write stands.
Bytes encode_kept(const TmdModel& m) {
  const std::uint64_t base = (m.flags & kAbsolute) ? 0 : kHeader;
  const auto& offsets = *m.offsets;
  // Starting from table_end keeps the old extent even where the last table is empty or shared, so
  // that the trailing bytes land where they were.
  std::uint64_t end = std::max<std::uint64_t>(kHeader + kEntry * m.objects.size(), m.table_end);
  for (std::size_t i = 0; i < m.objects.size(); ++i) {
    const TmdObject& o = m.objects[i];
    // An empty table is skipped because its offset may point anywhere, even past the end, and
    // would stretch the file.
    if (!o.vertices.empty()) end = std::max(end, base + offsets[i].vertices + 8 * o.vertices.size());
    if (!o.normals.empty()) end = std::max(end, base + offsets[i].normals + 8 * o.normals.size());
    if (!o.primitives.empty()) end = std::max(end, base + offsets[i].primitives + table_bytes(o));
  }
  Bytes out(end, 0);
  write_header(out, m.flags, m.objects.size());
  for (std::size_t i = 0; i < m.objects.size(); ++i) {
    const TmdObject& o = m.objects[i];
    std::size_t normals = o.normals.size();
    // A normal count that ran past the data is written back as declared, not as held. If 10 were
    // declared and 6 fit, the entry says 10 again while 6 records are written.
    if (i < m.declared_normals.size()) normals = std::max<std::size_t>(m.declared_normals[i], normals);
    write_entry(out, i, offsets[i].vertices, o.vertices.size(), offsets[i].normals, normals, offsets[i].primitives,
                o.primitives.size(), o.scale);
    std::uint64_t at = base + offsets[i].vertices;
    for (const TmdRecord& r : o.vertices) write_record(out, at, r), at += 8;
    at = base + offsets[i].normals;
    for (const TmdRecord& r : o.normals) write_record(out, at, r), at += 8;
    if (!o.primitives.empty()) write_primitives(out, base + offsets[i].primitives, o);
  }
  out.insert(out.end(), m.trailing.begin(), m.trailing.end());
  return out;
}

// Packs header, entries, the primitives of all objects, then vertices and normals object by
// object. One object with 32 bytes of primitives, 4 vertices and 1 normal puts them at 40, 72 and
// 104 and ends at 112. Trailing bytes and declared normal counts aren't carried over.
Bytes encode_fresh(const TmdModel& m) {
  const std::size_t count = m.objects.size();
  std::vector<std::uint64_t> prim_at(count), vert_at(count), norm_at(count);
  std::uint64_t at = kHeader + kEntry * count;
  for (std::size_t i = 0; i < count; ++i) prim_at[i] = at, at += table_bytes(m.objects[i]);
  for (std::size_t i = 0; i < count; ++i) {
    vert_at[i] = at;
    at += 8 * m.objects[i].vertices.size();
    norm_at[i] = at;
    at += 8 * m.objects[i].normals.size();
  }
  Bytes out(at, 0);
  // The offsets below have the header length taken off, so the absolute flag must be cleared to
  // match them. In the example above, 40, 72 and 104 are stored as 28, 60 and 92.
  write_header(out, m.flags & ~kAbsolute, count);
  for (std::size_t i = 0; i < count; ++i) {
    const TmdObject& o = m.objects[i];
    write_entry(out, i, static_cast<std::uint32_t>(vert_at[i] - kHeader), o.vertices.size(),
                static_cast<std::uint32_t>(norm_at[i] - kHeader), o.normals.size(),
                static_cast<std::uint32_t>(prim_at[i] - kHeader), o.primitives.size(), o.scale);
    std::uint64_t p = vert_at[i];
    for (const TmdRecord& r : o.vertices) write_record(out, p, r), p += 8;
    p = norm_at[i];
    for (const TmdRecord& r : o.normals) write_record(out, p, r), p += 8;
    write_primitives(out, prim_at[i], o);
  }
  return out;
}

}  // namespace

// Bounds are computed in 64 bits, so 32-bit offsets and counts from the file can't wrap. Vertices
// and primitives past the end are errors, while a normal table past the end is cut to what the
// data holds. Any failure returns an error and no partial model.
EditResult<TmdModel> parse_tmd(ByteSpan bytes) {
  const std::uint64_t len = bytes.size();
  if (len < kHeader || load_u32le(bytes.data()) != kTmdId) return bad("Not a TMD (ID 0x41).");
  const std::uint32_t count = load_u32le(bytes.data() + 8);
  // The count is limited to 256 before the entry table is measured, so the largest table ends at
  // 12 + 28 * 256 = 7180 bytes.
  if (count < 1 || count > 256 || len < kHeader + kEntry * count)
    return bad(fmt::format("{} objects don't fit.", count));
  TmdModel m;
  m.flags = load_u32le(bytes.data() + 4);
  const std::uint64_t base = (m.flags & kAbsolute) ? 0 : kHeader;
  std::uint64_t end = kHeader + kEntry * count;
  // Two ends are tracked: one marks where trailing bytes begin, the other how far encode_kept must
  // reach.
  std::uint64_t kept_end = end;
  std::vector<TmdOffsets> offsets;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + kHeader + kEntry * i;
    const std::uint32_t v_off = load_u32le(e), v_n = load_u32le(e + 4), n_off = load_u32le(e + 8),
                        n_n = load_u32le(e + 12), p_off = load_u32le(e + 16), p_n = load_u32le(e + 20),
                        scale = load_u32le(e + 24);
    if (v_n > kTmdMaxRecords || n_n > kTmdMaxRecords || p_n > kTmdMaxRecords) return bad("Object counts out of range.");
    TmdObject o;
    o.scale = scale;
    const std::uint64_t v_at = base + v_off;
    // This applies to an empty list as well: its offset may equal the file's length but not pass
    // it.
    if (v_at + 8ull * v_n > len) return bad("Vertices past the end.");
    o.vertices.reserve(v_n);
    for (std::uint32_t k = 0; k < v_n; ++k) o.vertices.push_back(read_record(bytes.data() + v_at + 8ull * k));
    const std::uint64_t n_at = base + n_off;
    // An offset past the end leaves no room, and testing for that first keeps len - n_at from
    // wrapping. A remainder of less than 8 bytes holds no record.
    const std::uint64_t room = n_at > len ? 0 : (len - n_at) / 8;
    const std::uint64_t held = std::min<std::uint64_t>(n_n, room);
    // Zero means that nothing was cut. Otherwise the full declared count is kept for encode_kept
    // to write back.
    m.declared_normals.push_back(room < n_n ? n_n : 0);
    o.normals.reserve(held);
    for (std::uint64_t k = 0; k < held; ++k) o.normals.push_back(read_record(bytes.data() + n_at + 8 * k));
    std::uint64_t p = base + p_off;
    std::size_t table = 0;
    // A packet takes at least 4 bytes, so len / 4 bounds the reservation however large the
    // declared count is.
    o.primitives.reserve(std::min<std::uint64_t>(p_n, len / 4));
    for (std::uint32_t k = 0; k < p_n; ++k) {
      // The header is checked before its length byte is read, and the words before they are
      // loaded.
      if (p + 4 > len) return bad("Primitive past the end.");
      const std::uint8_t* h = bytes.data() + p;
      const std::uint64_t ilen = h[1];
      if (p + 4 + 4 * ilen > len) return bad("Primitive data past the end.");
      TmdPrimitive prim{h[0], h[2], h[3], {}};
      prim.words.reserve(ilen);
      for (std::uint64_t w = 0; w < ilen; ++w) prim.words.push_back(load_u32le(h + 4 + 4 * w));
      table += 4 + 4 * ilen;
      p += 4 + 4 * ilen;
      o.primitives.push_back(std::move(prim));
    }
    const std::uint64_t declared = m.declared_normals.back() ? n_n : held;
    // Normals are capped at the file's length, but an empty primitive table past the end isn't, so
    // either case leaves no trailing bytes.
    end = std::max<std::uint64_t>({end, p, v_at + 8ull * v_n, std::min<std::uint64_t>(n_at + 8 * declared, len)});
    // What a kept layout must reach: the same end, except that a normal
    // table cut short by the data counts only the normals held, and an empty
    // primitive table past the end counts not at all.
    const std::uint64_t normals_end = m.declared_normals.back() ? n_at + 8 * held : std::min(n_at + 8 * held, len);
    kept_end = std::max<std::uint64_t>({kept_end, p <= len ? p : 0, v_at + 8ull * v_n, normals_end});
    offsets.push_back({v_off, n_off, p_off});
    // The sizes as read are the yardstick for tmd_keeps_layout, so they are taken before the
    // object is moved away.
    m.sizes.push_back({o.vertices.size(), o.normals.size(), table});
    m.objects.push_back(std::move(o));
  }
  m.table_end = std::min(kept_end, len);
  if (end < len) m.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
  m.offsets = std::move(offsets);
  return m;
}

// Compares sizes, not contents: moving a vertex or changing a colour keeps the layout, adding a
// vertex doesn't. For primitives it is the table's total bytes that count, so packets may change
// places. A model without offsets, such as one built from nothing, always gets a fresh layout.
bool tmd_keeps_layout(const TmdModel& m) {
  if (!m.offsets || m.offsets->size() != m.objects.size() || m.sizes.size() != m.objects.size()) return false;
  for (std::size_t i = 0; i < m.objects.size(); ++i) {
    const TmdObject& o = m.objects[i];
    if (o.vertices.size() != m.sizes[i].vertices || o.normals.size() != m.sizes[i].normals ||
        table_bytes(o) != m.sizes[i].primitive_bytes)
      return false;
  }
  return true;
}

Bytes encode_tmd(const TmdModel& model) { return tmd_keeps_layout(model) ? encode_kept(model) : encode_fresh(model); }

Bytes reencode_tmd(const TmdModel& model) {
  Bytes out = encode_tmd(model);
  // A kept layout ends with the trailing bytes, so cutting that many off leaves the model alone. A
  // fresh layout has none to cut.
  if (tmd_keeps_layout(model) && out.size() >= model.trailing.size()) out.resize(out.size() - model.trailing.size());
  return out;
}

std::uint32_t tmd_primitive_weight(std::uint8_t mode, std::uint8_t flag) {
  // Mode and flag form one key, with mode bit 0x02 masked out: mode 0x26 with flag 0 becomes
  // 0x2400 and weighs 80. The flag is compared whole, and a pair not listed weighs 0.
  switch (((mode & 0xFDu) << 8) | flag) {
    case 0x2000: return 60;
    case 0x2004: return 84;
    case 0x2101: return 52;
    case 0x2400: return 80;
    case 0x2501: return 76;
    case 0x2800: return 72;
    case 0x2804: return 108;
    case 0x2901: return 64;
    case 0x2C00: return 100;
    case 0x2D01: return 96;
    case 0x3000: return 84;
    case 0x3004: return 92;
    case 0x3101: return 68;
    case 0x3400: return 104;
    case 0x3501: return 92;
    case 0x3800: return 108;
    case 0x3804: return 120;
    case 0x3901: return 88;
    case 0x3C00: return 136;
    case 0x3D01: return 120;
    default: return 0;
  }
}

TmdStats tmd_model_stats(const TmdModel& model) {
  TmdStats s;
  // This is the encoded size, so a kept layout counts its trailing bytes too.
  s.bytes = static_cast<std::uint32_t>(encode_tmd(model).size());
  for (const TmdObject& o : model.objects) {
    s.vertices += static_cast<std::uint32_t>(o.vertices.size());
    s.normals += static_cast<std::uint32_t>(o.normals.size());
    s.primitives += static_cast<std::uint32_t>(o.primitives.size());
    // Each object costs 60, plus 16 per vertex, 8 per normal and the weight of its primitives.
    // With 4 vertices, 4 normals and one primitive weighing 60, that is 60 + 64 + 32 + 60 = 216.
    std::uint32_t work = 60 + 16 * static_cast<std::uint32_t>(o.vertices.size()) +
                         8 * static_cast<std::uint32_t>(o.normals.size());
    for (const TmdPrimitive& p : o.primitives) work += tmd_primitive_weight(p.mode, p.flag);
    s.work_bytes += work;
  }
  return s;
}

// Walks the words in a fixed order: texture coordinates, colours, then indices, with at marking
// the next unread word. Mode and flag decide which groups exist. A textured lit flat quad takes 4
// + 3 = 7 words, an untextured lit flat triangle with one colour 1 + 2 = 3. Extra words are
// ignored, and indices aren't checked against any model.
TmdFace decode_tmd_primitive(const TmdPrimitive& prim) {
  TmdFace face;
  const bool quad = prim.mode & 0x08;
  const bool textured = prim.mode & 0x04;
  const bool gouraud_mode = prim.mode & 0x10;
  const bool unlit = prim.flag & 0x01;
  const std::size_t n = quad ? 4 : 3;
  face.vertex_count = static_cast<std::uint8_t>(n);
  const auto& w = prim.words;
  std::size_t at = 0;
  // Too few words give a new face that holds just the vertex count, so nothing read up to that
  // point leaks into the result.
  auto undecodable = [&] {
    TmdFace f;
    f.vertex_count = static_cast<std::uint8_t>(n);
    return f;
  };
  auto lo = [](std::uint32_t x) { return static_cast<std::uint16_t>(x & 0xFFFF); };
  auto hi = [](std::uint32_t x) { return static_cast<std::uint16_t>(x >> 16); };
  if (textured) {
    // At least three words are required here, which also covers the reads of words 0 and 1 below.
    if (w.size() < n) return undecodable();
    for (std::size_t k = 0; k < n; ++k)
      face.uv[k] = {static_cast<std::uint8_t>(w[k] & 0xFF), static_cast<std::uint8_t>((w[k] >> 8) & 0xFF)};
    face.clut = hi(w[0]);
    face.tpage = hi(w[1]);
    face.textured = true;
    at = n;
  }
  // Textured lit primitives carry no colour words and skip this block.
  if (unlit || !textured) {
    // There is one colour per vertex in two cases: lit and untextured with flag bit 0x04, or unlit
    // with the gouraud bit. Otherwise a single colour serves the whole face.
    const std::size_t colours = ((!textured && !unlit && (prim.flag & 0x04)) || (unlit && gouraud_mode)) ? n : 1;
    if (w.size() < at + colours) return undecodable();
    for (std::size_t k = 0; k < colours; ++k) {
      const std::uint32_t c = w[at + k];
      face.colours[k] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                         static_cast<std::uint8_t>(c >> 16)};
    }
    // A single colour is copied to all four corners so that it can be read by corner, while
    // colour_count stays 1.
    if (colours == 1) face.colours = {face.colours[0], face.colours[0], face.colours[0], face.colours[0]};
    face.colour_count = static_cast<std::uint8_t>(colours);
    // This flag tells of differing colours, not normals: a lit primitive with a normal per vertex
    // can leave it false.
    face.gouraud = colours > 1;
    at += colours;
  }
  if (unlit) {
    if (w.size() < at + 2) return undecodable();
    // Two words hold four indices. A triangle leaves the last half unused, and its fourth index is
    // set to 0.
    face.vertex_index = {lo(w[at]), hi(w[at]), lo(w[at + 1]), quad ? hi(w[at + 1]) : std::uint16_t{0}};
    face.kind = TmdFaceKind::Unlit;
  } else if (!gouraud_mode) {
    const std::size_t need = quad ? 3 : 2;
    if (w.size() < at + need) return undecodable();
    // The one normal shares its word with the first vertex, so the later vertices sit one
    // half-word on: a triangle fills 2 words, and a quad needs half of a third.
    const std::uint16_t normal = lo(w[at]);
    face.normal_index = {normal, normal, normal, normal};
    face.vertex_index = {hi(w[at]), lo(w[at + 1]), hi(w[at + 1]), quad ? lo(w[at + 2]) : std::uint16_t{0}};
    face.kind = TmdFaceKind::Lit;
  } else {
    // One word per corner, with the normal in the low half and the vertex in the high half.
    if (w.size() < at + n) return undecodable();
    for (std::size_t k = 0; k < n; ++k) {
      face.normal_index[k] = lo(w[at + k]);
      face.vertex_index[k] = hi(w[at + k]);
    }
    face.kind = TmdFaceKind::Lit;
  }
  return face;
}

}  // namespace tw::core::model
