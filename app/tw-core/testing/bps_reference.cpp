/*
 * Reads and writes BPS patches in plain steps. The applier checks size, tag and checksums first,
 * then replays the actions into a growing target, while the action lister only walks the same
 * encoding. RawBpsPatch goes the other way, appending encoded numbers and raw bytes to a body that
 * the finish methods copy and close with three checksums.
 */
#include "tw-core/testing/bps_reference.hpp"

#include <cstdint>

namespace tw::core::testing {

std::uint32_t reference_crc32(ByteSpan bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // The subtraction turns the low bit into a mask of all ones or zeros, so the polynomial is
    // applied only when that bit is set. Empty input gives 0.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

namespace {

struct Reader {
  ByteSpan data;
  std::size_t pos = 0;
  std::size_t end = 0;  // actions stop here

  bool number(std::uint64_t& out) {
    out = 0;
    std::uint64_t shift = 1;
    for (int i = 0; i < 10; ++i) {
      if (pos >= data.size()) return false;
      const std::uint8_t x = data[pos++];
      out += (x & 0x7F) * shift;
      if (x & 0x80) return true;
      shift <<= 7;
      // `shift` is a place value (1, 128, 16384), not a bit count. Adding it for each continued
      // byte gives every number a single encoding: 00 80 reads as 128, not as a longer zero.
      out += shift;
    }
    return false;
  }
};

std::uint32_t le32(ByteSpan b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

std::optional<Bytes> fail(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> reference_bps_apply(ByteSpan patch, ByteSpan source, std::string* why) {
  // The smallest patch has 4 tag bytes, three one-byte numbers and 12 bytes of checksums, 19 in
  // all.
  if (patch.size() < 19 || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' || patch[3] != '1') {
    return fail(why, "header");
  }
  // The patch checksum covers everything before itself, including the source and target checksums.
  if (reference_crc32(patch.first(patch.size() - 4)) != le32(patch, patch.size() - 4)) return fail(why, "patch crc");
  if (reference_crc32(source) != le32(patch, patch.size() - 12)) return fail(why, "source crc");

  Reader r{patch, 4, patch.size() - 12};
  std::uint64_t source_size = 0, target_size = 0, metadata_size = 0;
  if (!r.number(source_size) || !r.number(target_size) || !r.number(metadata_size)) return fail(why, "header numbers");
  if (source_size != source.size()) return fail(why, "source size");
  if (metadata_size > r.end - r.pos) return fail(why, "metadata");
  r.pos += metadata_size;

  Bytes target;
  std::int64_t source_rel = 0, target_rel = 0;
  while (r.pos < r.end) {
    std::uint64_t n = 0;
    if (!r.number(n)) return fail(why, "action");
    // The low two bits pick the action and the rest is the length less one: 14 is a SourceCopy of
    // 4 bytes.
    const std::uint64_t length = (n >> 2) + 1;
    // Keeps the target from ever passing target_size, so this subtraction cannot wrap on the next
    // action.
    if (length > target_size - target.size()) return fail(why, "too long");
    switch (n & 3) {
      case 0:  // SourceRead
        if (target.size() + length > source.size()) return fail(why, "source read");
        // SourceRead copies from the position the target has reached; each push moves the source
        // index on too.
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(source[target.size()]);
        break;
      case 1:  // TargetRead
        if (length > r.end - r.pos) return fail(why, "target read");
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(patch[r.pos++]);
        break;
      case 2:    // SourceCopy
      case 3: {  // TargetCopy
        std::uint64_t d = 0;
        if (!r.number(d)) return fail(why, "offset");
        const std::int64_t delta = (d & 1) ? -static_cast<std::int64_t>(d >> 1) : static_cast<std::int64_t>(d >> 1);
        // Each kind of copy has its own cursor, which stays after the last byte copied, so the
        // next offset counts from there.
        std::int64_t& rel = (n & 3) == 2 ? source_rel : target_rel;
        rel += delta;
        for (std::uint64_t i = 0; i < length; ++i) {
          if (rel < 0) return fail(why, "copy before start");
          if ((n & 3) == 2) {
            if (static_cast<std::uint64_t>(rel) >= source.size()) return fail(why, "source copy");
            target.push_back(source[static_cast<std::size_t>(rel)]);
          } else {
            // Checked per byte because the target grows during the copy. A copy may overlap its
            // own output: from position 0 of a one-byte target, length 3 repeats that byte three
            // times.
            if (static_cast<std::uint64_t>(rel) >= target.size()) return fail(why, "target copy");
            target.push_back(target[static_cast<std::size_t>(rel)]);
          }
          ++rel;
        }
        break;
      }
    }
  }
  if (target.size() != target_size) return fail(why, "target size");
  if (reference_crc32(target) != le32(patch, patch.size() - 8)) return fail(why, "target crc");
  return target;
}

// Follows only the framing and compares no checksums, so it can also list a patch closed by
// finish_with with wrong ones. Offsets are returned as stored, not summed into positions.
std::optional<std::vector<ReferenceAction>> reference_bps_actions(ByteSpan patch) {
  if (patch.size() < 19) return std::nullopt;
  Reader r{patch, 4, patch.size() - 12};
  std::uint64_t sizes[3] = {};
  for (auto& v : sizes) {
    if (!r.number(v)) return std::nullopt;
  }
  if (sizes[2] > r.end - r.pos) return std::nullopt;
  r.pos += sizes[2];
  std::vector<ReferenceAction> out;
  while (r.pos < r.end) {
    std::uint64_t n = 0;
    if (!r.number(n)) return std::nullopt;
    ReferenceAction a{static_cast<int>(n & 3), (n >> 2) + 1, 0};
    if (a.kind == 1) {
      if (a.length > r.end - r.pos) return std::nullopt;
      r.pos += a.length;
    } else if (a.kind >= 2) {
      std::uint64_t d = 0;
      if (!r.number(d)) return std::nullopt;
      a.offset = (d & 1) ? -static_cast<std::int64_t>(d >> 1) : static_cast<std::int64_t>(d >> 1);
    }
    out.push_back(a);
  }
  return out;
}

namespace {

void put_number(Bytes& out, std::uint64_t v) {
  // Each byte holds seven bits; every byte but the last also stands for one
  // more step of 128, which is taken back out of the rest.
  while (true) {
    const std::uint8_t x = v & 0x7F;
    v >>= 7;
    if (v == 0) {
      out.push_back(0x80 | x);
      break;
    }
    out.push_back(x);
    // 300 becomes 2C 81: 44 is written, the remaining 2 drops to 1, and the reader adds the 128
    // back.
    v--;
  }
}

std::uint64_t signed_offset(std::int64_t d) {
  // The sign goes in the lowest bit: 2 becomes 4 and -2 becomes 5. Adding one before negating
  // keeps the negation in range for the smallest value.
  return d < 0 ? (static_cast<std::uint64_t>(-(d + 1)) + 1) * 2 + 1 : static_cast<std::uint64_t>(d) * 2;
}

void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

RawBpsPatch::RawBpsPatch(std::uint64_t source_size, std::uint64_t target_size, std::string_view metadata) {
  body_ = {'B', 'P', 'S', '1'};
  put_number(body_, source_size);
  put_number(body_, target_size);
  put_number(body_, metadata.size());
  body_.insert(body_.end(), metadata.begin(), metadata.end());
}

// The caller may add the metadata with bytes(), in a different amount if a test needs that.
RawBpsPatch RawBpsPatch::declaring_metadata(std::uint64_t source_size, std::uint64_t target_size,
                                            std::uint64_t metadata_size) {
  RawBpsPatch p;
  p.body_ = {'B', 'P', 'S', '1'};
  put_number(p.body_, source_size);
  put_number(p.body_, target_size);
  put_number(p.body_, metadata_size);
  return p;
}

RawBpsPatch& RawBpsPatch::number(std::uint64_t value) {
  put_number(body_, value);
  return *this;
}
RawBpsPatch& RawBpsPatch::bytes(const Bytes& raw) {
  body_.insert(body_.end(), raw.begin(), raw.end());
  return *this;
}
// The length must be at least 1, since it is stored less one and 0 would wrap; target_read
// likewise needs data. A length of 4 is stored as 12, the byte 8C.
RawBpsPatch& RawBpsPatch::source_read(std::uint64_t length) { return number((length - 1) << 2); }
RawBpsPatch& RawBpsPatch::target_read(const Bytes& data) {
  number(((data.size() - 1) << 2) | 1);
  return bytes(data);
}
RawBpsPatch& RawBpsPatch::source_copy(std::uint64_t length, std::int64_t offset) {
  number(((length - 1) << 2) | 2);
  return number(signed_offset(offset));
}
RawBpsPatch& RawBpsPatch::target_copy(std::uint64_t length, std::int64_t offset) {
  number(((length - 1) << 2) | 3);
  return number(signed_offset(offset));
}

Bytes RawBpsPatch::finish(ByteSpan source, ByteSpan target) const {
  Bytes out = body_;
  put_le32(out, reference_crc32(source));
  put_le32(out, reference_crc32(target));
  // The checksum is computed before its bytes are appended, so it covers the two above but not
  // itself. Reordering these lines would change what it covers.
  put_le32(out, reference_crc32(out));
  return out;
}

Bytes RawBpsPatch::finish_with(std::uint32_t source_crc, std::uint32_t target_crc, std::uint32_t patch_crc) const {
  Bytes out = body_;
  put_le32(out, source_crc);
  put_le32(out, target_crc);
  put_le32(out, patch_crc);
  return out;
}

}  // namespace tw::core::testing
