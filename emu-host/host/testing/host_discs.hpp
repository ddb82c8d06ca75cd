#pragma once
// Bootable raw disc images for the host's tests: a PS-X EXE made from MIPS
// words (or a guest program built by the emulator's tests), SYSTEM.CNF, an
// ISO volume from xorriso, wrapped into 2352-byte Mode 2 sectors and written
// to a file. Header-only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "emulator-core/testing/disc_fixtures.hpp"

namespace tw::host::testing {

inline constexpr std::uint32_t kLoadAddress = 0x80010000;

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A PS-X EXE loading `payload` at 0x80010000 and starting there.
inline std::vector<std::uint8_t> psx_exe(std::vector<std::uint8_t> payload) {
  payload.resize((payload.size() + 0x7FF) & ~std::size_t{0x7FF}, 0);
  std::vector<std::uint8_t> image(0x800 + payload.size(), 0);
  std::memcpy(image.data(), "PS-X EXE", 8);
  put32(image, 0x10, kLoadAddress);
  put32(image, 0x18, kLoadAddress);
  put32(image, 0x1C, static_cast<std::uint32_t>(payload.size()));
  put32(image, 0x30, 0x801FFF00);
  std::copy(payload.begin(), payload.end(), image.begin() + 0x800);
  return image;
}

inline std::vector<std::uint8_t> words_payload(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out(words.size() * 4);
  for (std::size_t i = 0; i < words.size(); ++i) put32(out, i * 4, words[i]);
  return out;
}

// Spins forever: frames still come from the video timing.
inline std::vector<std::uint8_t> idle_program() {
  return words_payload({0x08004000, 0x00000000});  // j 0x80010000; nop
}

// Writes "d\n" through the debug output port (which prints on standard
// output), calls printf("hello from the guest\n") and spins.
inline std::vector<std::uint8_t> printing_program() {
  auto p = words_payload({
      0x3C08BF80,  // lui t0, 0xBF80
      0x35082080,  // ori t0, t0, 0x2080
      0x240B0064,  // addiu t3, zero, 'd'
      0xA10B0000,  // sb t3, 0(t0)
      0x240B000A,  // addiu t3, zero, '\n'
      0xA10B0000,  // sb t3, 0(t0)
      0x3C048001,  // lui a0, 0x8001
      0x34840100,  // ori a0, a0, 0x100
      0x240A00A0,  // addiu t2, zero, 0xA0
      0x0140F809,  // jalr t2
      0x2409003F,  // addiu t1, zero, 0x3F (printf)
      0x0800400B,  // j 0x8001002C
      0x00000000,
  });
  p.resize(0x100, 0);
  const std::string text = "hello from the guest\n";
  p.insert(p.end(), text.begin(), text.end());
  p.push_back(0);
  return p;
}

// Sets a 640 x 480 interlaced display with the usual ranges, enables it and
// spins: every picture is 1,228,800 bytes.
inline std::vector<std::uint8_t> display_program() {
  return words_payload({
      0x3C08BF80,  // lui t0, 0xBF80
      0x35081814,  // ori t0, t0, 0x1814 (GP1)
      0x3C090800,  // lui t1, 0x0800
      0x35290027,  // ori t1, t1, 0x0027: display mode 640 x 480, interlaced
      0xAD090000,  // sw t1, 0(t0)
      0x3C090300,  // lui t1, 0x0300: display on
      0xAD090000,  // sw t1, 0(t0)
      0x3C0906C6,  // lui t1, 0x06C6
      0x35290260,  // ori t1, t1, 0x0260: horizontal range 0x260..0xC60
      0xAD090000,  // sw t1, 0(t0)
      0x3C090704,  // lui t1, 0x0704
      0x35290010,  // ori t1, t1, 0x0010: vertical range 16..256
      0xAD090000,  // sw t1, 0(t0)
      0x0800400D,  // j 0x80010034
      0x00000000,
  });
}

// The raw image of a disc booting `exe`; empty when xorriso is missing.
inline std::vector<std::uint8_t> boot_disc(const corvane::testing::ScratchDir& scratch, std::vector<std::uint8_t> exe) {
  const std::string cnf = "BOOT = cdrom:\\BOOT.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
  const auto iso = corvane::testing::make_iso(
      scratch, {{"SYSTEM.CNF", std::vector<std::uint8_t>(cnf.begin(), cnf.end())}, {"BOOT.EXE", std::move(exe)}});
  if (iso.empty()) return {};
  return corvane::testing::raw_mode2_image(iso, corvane::testing::mode2(true));
}

inline std::filesystem::path write_disc(const std::filesystem::path& path, const std::vector<std::uint8_t>& image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return path;
}

}  // namespace tw::host::testing
