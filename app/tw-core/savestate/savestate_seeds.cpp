// Seeds for the save-state target: states from the state builder, with and
// without the game's field state in RAM, gzip-wrapped as states are written
// (a plain state is 8 MiB, too large for the fuzzer to work on).

#include <zlib.h>

#include <stdexcept>

#include "fuzz_seeds.hpp"
#include "tw-core/testing/redux_state.hpp"

namespace t = tw::core::testing;

namespace {

std::vector<std::uint8_t> gzip(const tw::core::Bytes& in) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<std::uint8_t> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(savestate) {
  tw::fuzz_seeds::Seeds seeds;
  t::ReduxStateParts blank;
  seeds.push_back({"blank", gzip(t::redux_state_bytes(blank))});
  t::ReduxStateParts field;
  t::put_field_state(field, {12, {12, 13, 0, 0}, {1, 1, 0, 0}, false, false, 2});
  seeds.push_back({"field", gzip(t::redux_state_bytes(field))});
  t::ReduxStateParts warping;
  t::put_field_state(warping, {40, {40, 41, 42, 43}, {1, 0, 1, 0}, true, true, 1});
  seeds.push_back({"warping", gzip(t::redux_state_bytes(warping))});
  return seeds;
}
