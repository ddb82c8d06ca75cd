/*
 * Ties the generic wire codec to the protocol's message types and renders replies as text. The
 * encoding and decoding functions only choose the type; the layout comes from the field lists and
 * variant orders in the header, so a change there changes the wire. describe_reply visits the
 * reply's variant with ReplyShow, which formats floats, texts and byte buffers through the show_
 * helpers.
 */
#include "protocol/messages.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tw::protocol {

Bytes encode_request(const HostRequest& request) { return encode_to_bytes(request); }

std::expected<HostRequest, DecodeError> decode_request(ByteView body) { return decode_from<HostRequest>(body); }

Bytes encode_host_message(const HostMessage& message) { return encode_to_bytes(message); }

std::expected<HostMessage, DecodeError> decode_host_message(ByteView body) {
  return decode_from<HostMessage>(body);
}

// This and encode_reply_result write into the caller's Writer instead of returning a buffer of
// their own.
void encode_host_reply(Writer& w, const HostReply& reply) { encode(w, reply); }

void encode_reply_result(Writer& w, const ReplyResult& result) { encode(w, result); }

namespace {

// Shortest round-trip form, always with a decimal point or an exponent so a
// float never reads as an integer; exponents without sign or leading zeros.
std::string show_float(double v) {
  // Handled before formatting, because an infinity has neither a point nor an exponent and would
  // come out as "inf.0".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string s = fmt::format("{}", v);
  const auto e = s.find('e');
  if (e == std::string::npos) {
    // fmt prints 3.0 as "3", which becomes "3.0" here.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  // Rebuilds the exponent: "1e+20" becomes "1e20" and "1.5e-07" becomes "1.5e-7".
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string show_text(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Prints each byte in decimal, with no limit, so the text for a state or picture is several times
// as long as its data. An empty buffer gives "[]".
std::string show_bytes(const Bytes& b) { return fmt::format("[{}]", fmt::join(b, ", ")); }

// Has one overload for each alternative of HostReply's value; std::visit does not compile if a new
// alternative is left without one. Doubled braces in the format strings print as single ones.
struct ReplyShow {
  std::string operator()(const reply::Hello& r) const {
    return fmt::format("Hello {{ protocol: {}, core: {}, host: {} }}", r.protocol, show_text(r.core),
                       show_text(r.host));
  }
  std::string operator()(const reply::Ok&) const { return "Ok"; }
  std::string operator()(const reply::Frame& r) const {
    return fmt::format("Frame {{ frame: {}, emu_ms: {}, audio_peak: {}, width: {}, height: {} }}", r.frame,
                       show_float(r.emu_ms), r.audio_peak, r.width, r.height);
  }
  std::string operator()(const reply::Batch& r) const {
    std::string reads = "[";
    for (std::size_t i = 0; i < r.reads.size(); ++i) {
      if (i) reads += ", ";
      reads += show_bytes(r.reads[i]);
    }
    reads += "]";
    return fmt::format("Batch {{ reads: {}, applied: {}, frame: {} }}", reads, r.applied, r.frame);
  }
  std::string operator()(const reply::State& r) const {
    return fmt::format("State {{ frame: {}, state: {} }}", r.frame, show_bytes(r.state));
  }
  std::string operator()(const reply::Card& r) const { return fmt::format("Card({})", show_bytes(r.card)); }
  // Shown as a variant around a record of the same name, as Diag is, while State and Frame put
  // their fields directly after the variant's name.
  std::string operator()(const reply::Picture& r) const {
    return fmt::format("Picture(Picture {{ width: {}, height: {}, rgba: {} }})", r.width, r.height,
                       show_bytes(r.rgba));
  }
  std::string operator()(const reply::Diag& r) const {
    // A present text is quoted inside Some, so an empty one reads Some("") and stays distinct from
    // None.
    const std::string first =
        r.first_unimplemented ? fmt::format("Some({})", show_text(*r.first_unimplemented)) : std::string("None");
    return fmt::format("Diag(Diag {{ mdec_macroblocks: {}, cd_dropped: {}, first_unimplemented: {}, cycles: {} }})",
                       r.mdec_macroblocks, r.cd_dropped, first, r.cycles);
  }
};

}  // namespace

std::string describe_reply(const HostReply& reply) { return std::visit(ReplyShow{}, reply.value); }

}  // namespace tw::protocol
