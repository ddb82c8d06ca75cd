/*
 * Assembles small event-script programs byte by byte, runs them through page_flow and looks for
 * expected pieces in the JSON text of the resulting nodes. Dsec holds the bytes: texts go in
 * first, since their offsets serve as operands, and the program follows. The counting, first-say
 * and option-text functions are tested directly on hand-made nodes and strings, without a program.
 */
#include "tw-core/story/flow.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "tw-core/json/record.hpp"

namespace tw::core::story {
namespace {

using namespace std::string_view_literals;

// A D section: game-text lines first, then one program.
struct Dsec {
  Bytes bytes;
  // Returns the offset that an instruction's text operand has to hold. "Elder" takes 5 letters and
  // a zero byte, so the text after it starts at 6.
  std::uint16_t text(std::string_view s) {
    const auto at = static_cast<std::uint16_t>(bytes.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return at;
  }
  // Each instruction: opcode and 16-bit operands; an `end` is appended.
  std::uint32_t program(std::initializer_list<std::pair<std::uint8_t, std::vector<std::uint16_t>>> ops) {
    const auto entry = static_cast<std::uint32_t>(bytes.size());
    for (const auto& [op, words] : ops) {
      bytes.push_back(op);
      for (const std::uint16_t w : words) {
        // Operands are stored low byte first with nothing between instructions, so the number of
        // words given has to be what the decoder expects for the opcode.
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
      }
    }
    bytes.push_back(0x00);
    return entry;
  }
};

constexpr std::uint8_t kSay = 0x01, kSet = 0x04, kIfYes = 0x0A, kBegin = 0x0D, kElse = 0x0E, kEndIf = 0x0F,
                       kSfx = 0x12, kCamSpeaker = 0x13, kCamEase = 0x14, kSpeaker = 0x1F, kNoSpeaker = 0x20,
                       kCutscene = 0x23, kGoto = 0x2F, kChoice = 0x3A;

// EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function returning void.
// After a failed decode the empty list lets the caller's own checks fail instead of dereferencing
// nothing.
FlowNodes flow_of(Dsec& d, std::uint32_t entry) {
  auto f = page_flow(d.bytes, entry);
  EXPECT_TRUE(f.has_value());
  return f ? f->nodes : FlowNodes{};
}

// The node kinds of a lane as the JSON writes them, without offsets.
std::string shape(const FlowNodes& nodes) {
  std::string out = json::to_text(nodes);
  return out;
}

TEST(PageFlow, SayNodesMergeByTheSpeakerAndStageRunsFold) {
  Dsec d;
  const std::uint16_t elder = d.text("Elder"), a = d.text("A"), b = d.text("B"), c = d.text("C");
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::vector<std::uint16_t>>> ops;
    // Searched for within the whole text, so it may match any node of the flow, such as the second
    // say of a split pair.
    std::string json_tail;  // the nodes after their "at"
  };
  const Case cases[] = {
      {"three lines of one speaker",
       {{kSpeaker, {elder}}, {kSay, {a}}, {kSay, {b}}, {kSay, {c}}},
       R"("t":"say","speaker":"Elder","lines":["A","B","C"],"texts":[6,8,10]})"},
      {"a staging instruction splits them",
       {{kSay, {a}}, {kSfx, {5}}, {kSay, {b}}},
       R"("t":"stage","ops":["sfx"],"sfx":[5],"bgm":[]})"},
      {"the same speaker again does not split",
       {{kSpeaker, {elder}}, {kSay, {a}}, {kSpeaker, {elder}}, {kSay, {b}}},
       R"("t":"say","speaker":"Elder","lines":["A","B"],"texts":[6,8]})"},
      {"no_speaker splits, the second without a speaker",
       {{kSpeaker, {elder}}, {kSay, {a}}, {kNoSpeaker, {}}, {kSay, {b}}},
       R"("t":"say","speaker":null,"lines":["B"],"texts":[8]})"},
      {"cutscene 3 starts its sounds",
       {{kCutscene, {3}}},
       R"("t":"stage","ops":["cutscene"],"sfx":[513,514,515],"bgm":[47]})"},
      {"cutscene 4 only its name, one node for the camera run",
       {{kCamSpeaker, {1, 2, 3, 4}}, {kCamEase, {1, 2, 3}}, {kCutscene, {4}}},
       R"("t":"stage","ops":["cam_speaker","cam_ease","cutscene"],"sfx":[],"bgm":[]})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh copy per case keeps the texts at offsets 0, 6, 8 and 10, which the expected "texts"
    // arrays rely on, and starts each program at 12.
    Dsec copy = d;
    std::uint32_t entry = static_cast<std::uint32_t>(copy.bytes.size());
    for (const auto& [op, words] : k.ops) {
      copy.bytes.push_back(op);
      for (const std::uint16_t w : words) {
        copy.bytes.push_back(static_cast<std::uint8_t>(w));
        copy.bytes.push_back(static_cast<std::uint8_t>(w >> 8));
      }
    }
    copy.bytes.push_back(0);
    const std::string json = shape(flow_of(copy, entry));
    EXPECT_NE(json.find(k.json_tail), std::string::npos) << json;
  }
}

TEST(PageFlow, JumpsLabelsAndBranches) {
  Dsec d;
  const std::uint16_t q = d.text("Ready?");
  // The sv suffix keeps the length of the literal; read as a plain C string it would end at the
  // zero byte inside it.
  const std::uint16_t choice = d.text("\x05\x01\x00Yes\x07 No  way"sv);
  // Program: say q; label L1 at the if_yes; if_yes { set 1 } else { set 2 }; choice { } else { }; goto L1.
  const std::uint32_t entry = static_cast<std::uint32_t>(d.bytes.size());
  // The say before it takes 3 bytes, its opcode and one 16-bit operand.
  const std::uint16_t if_at = static_cast<std::uint16_t>(entry + 3);
  d.program({{kSay, {q}},
             {kIfYes, {}},
             {kBegin, {}},
             {kSet, {1}},
             {kElse, {}},
             {kSet, {2}},
             {kEndIf, {}},
             {kChoice, {choice}},
             {kBegin, {}},
             {kElse, {}},
             {kEndIf, {}},
             {kGoto, {if_at}}});
  const FlowNodes nodes = flow_of(d, entry);
  const std::string json = shape(nodes);
  // The label carries the offset of the say, not that of the if_yes it marks, because a label node
  // takes the offset of the instruction before it.
  EXPECT_NE(json.find(R"({"at":)" + std::to_string(entry) + R"(,"t":"label","name":"L1"})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("t":"branch","kind":"yes","value":0,"question":"Ready?","yes":null,"no":null,)"
                      R"("then":[{"at":)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("t":"jump","label":"L1","back":true})"), std::string::npos) << json;
  // The question is still "Ready?", as neither lane of the first branch says a line. The two
  // blanks in the no option have become one.
  EXPECT_NE(json.find(R"("t":"branch","kind":"choice","value":0,"question":"Ready?","yes":"Yes","no":"No way",)"),
            std::string::npos)
      << json;
  EXPECT_EQ(count_flow_nodes(nodes).branches, 2u);
}

TEST(PageFlow, CountsAndTheFirstSay) {
  const auto say = [](std::optional<std::string> who, std::string line) {
    return FlowNode{0, flow::Say{std::move(who), {std::move(line)}, {0}}};
  };
  const auto branch = [](FlowNodes then_nodes, FlowNodes else_nodes) {
    flow::Branch b;
    b.kind = "flag";
    b.then_nodes = std::move(then_nodes);
    b.else_nodes = std::move(else_nodes);
    return FlowNode{0, std::move(b)};
  };
  const FlowNode stage{0, flow::Stage{}};
  const FlowNode flag{0, flow::Flag{1, true}};
  const FlowNode warp{0, flow::Warp{}};
  const FlowNode end{0, flow::End{}};
  // Say, branch, flag, warp and end make the 5 nodes. The two stages, one of them inside the else
  // lane, are counted apart.
  EXPECT_EQ(count_flow_nodes({stage, say("A", "x"), branch({flag}, {warp, stage}), end}), (FlowCounts{5, 2, 1}));

  struct Case {
    const char* what;
    FlowNodes lane;
    FirstSay first;
  };
  const Case cases[] = {
      {"the else lane has more nodes", {branch({say("T", "then")}, {flag, say("E", "a|b")})}, {"E", "a b"}},
      {"a tie takes the then lane", {branch({say("T", "then")}, {say("E", "else")})}, {"T", "then"}},
      {"no say", {flag, end}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(first_say_of_flow(c.lane), c.first) << c.what;
}

TEST(PageFlow, BlocksNestedAsDeepAsAPackHoldsAreLaidFlatPastTheDepthLimit) {
  // 1,023 if blocks one inside the next, the deepest program the decoder
  // takes (4,094 instructions), with a flag set in the innermost: the flow
  // keeps 64 levels of branches and lays the rest flat, the set still found.
  constexpr std::size_t kDeep = 1023;
  Dsec d;
  const auto entry = static_cast<std::uint32_t>(d.bytes.size());
  // Writing all the openings first and all the closings after the set is what nests the blocks.
  // Four instructions per block, the set and the end make 1,023 * 4 + 2 = 4,094.
  for (std::size_t i = 0; i < kDeep; ++i) d.bytes.insert(d.bytes.end(), {kIfYes, kBegin});
  d.bytes.insert(d.bytes.end(), {kSet, 0x41, 0x00});
  for (std::size_t i = 0; i < kDeep; ++i) d.bytes.insert(d.bytes.end(), {kElse, kEndIf});
  d.bytes.push_back(0x00);
  const FlowNodes nodes = flow_of(d, entry);
  const FlowCounts counts = count_flow_nodes(nodes);
  // Depths 0 to 63 give a branch each; the blocks from depth 64 on become Op nodes, which do not
  // count as branches.
  EXPECT_EQ(counts.branches, 64u);
  EXPECT_NE(json::to_text(nodes).find(R"("t":"flag","flag":65,"set":true)"), std::string::npos);
}

TEST(PageFlow, PlainOptionText) {
  // In the second case the inner closing brace must not end the outer group, or "z}" would be left
  // in the result.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{box:1}Yes", "Yes"}, {"  a {x{y}z} b ", "a b"}, {"a}b", "a}b"}, {"{unclosed", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(plain_option_text(in), out) << in;
}

}  // namespace
}  // namespace tw::core::story
