/*
 * Feeds command bytes to pad_exchange and checks the answers, the acknowledges and the Pad fields
 * they change. The bytes start after the address byte, so index 0 of a result is the ID, index 1
 * is 0x5A and index n is the answer for byte n. send collects the replies, values and acks split
 * them for comparison, and enter_config brings a pad into configuration mode. Within a test the
 * same Pad usually runs through several commands, so the order of the calls matters.
 */
#include "emulator-core/pad/pad.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

// Sends the bytes after the address byte; returns the answers and acks.
std::vector<ByteReply> send(Pad& pad, const std::vector<std::uint8_t>& bytes) {
    std::vector<ByteReply> out;
    for (std::uint8_t b : bytes) {
        out.push_back(pad_exchange(pad, b));
    }
    return out;
}

std::vector<std::uint8_t> values(const std::vector<ByteReply>& r) {
    std::vector<std::uint8_t> v;
    for (const ByteReply& x : r) {
        v.push_back(x.value);
    }
    return v;
}

std::vector<bool> acks(const std::vector<ByteReply>& r) {
    std::vector<bool> v;
    for (const ByteReply& x : r) {
        v.push_back(x.ack);
    }
    return v;
}

// Needs a pad that is analog_capable and between exchanges. A fatal assertion requires a void
// function and leaves only this helper, so the calling test goes on after a failure here.
void enter_config(Pad& pad) {
    (void)send(pad, {0x43, 0x00, 0x01, 0, 0, 0, 0, 0});
    ASSERT_EQ(pad.mode, PadMode::Config);
}

TEST(Pad, NewPad) {
    const Pad p = new_pad();
    EXPECT_EQ(p.buttons, 0);
    EXPECT_TRUE(p.analog_capable);
    EXPECT_EQ(p.analog, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(p.motor_map, (std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(p.mode, PadMode::Digital);
    EXPECT_EQ(p.mode_after_config, PadMode::Digital);
    EXPECT_EQ(pad_id(p), 0x41);
}

TEST(Pad, ButtonBytesAreTheComplementLowByteFirst) {
    // The cases cover no buttons, a bit in the low byte alone, a bit in both bytes and all of
    // them. 0x8001 gives ~0x01 = 0xFE first, then ~0x80 = 0x7F.
    const std::pair<std::uint16_t, std::vector<std::uint8_t>> cases[] = {
        {0x0000, {0xFF, 0xFF}},
        {0x0008, {0xF7, 0xFF}},
        {0x8001, {0xFE, 0x7F}},
        {0xFFFF, {0x00, 0x00}},
    };
    for (const auto& [buttons, expected] : cases) {
        Pad p = new_pad();
        p.buttons = buttons;
        const auto r = send(p, {0x42, 0x00, 0x00, 0x00});
        EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0x41, 0x5A, expected[0], expected[1]})) << buttons;
        EXPECT_EQ(acks(r), (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(p.completed_polls, 1u);
        // Back at 0, so the next byte would be taken as a new command.
        EXPECT_EQ(p.byte_index, 0);
    }
}

TEST(Pad, ConfigurationThenAnalogMode) {
    Pad p = new_pad();
    // Four different values, so a swapped stick byte would be noticed.
    p.analog = {0x11, 0x22, 0x33, 0x44};
    enter_config(p);
    EXPECT_EQ(pad_id(p), 0xF3);

    // In configuration mode a poll runs to index 7 with the stick bytes.
    auto r = send(p, {0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0xF3, 0x5A, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(acks(r), (std::vector<bool>{true, true, true, true, true, true, true, false}));

    // 0x44 0x01 chooses analog; 0x43 0x00 leaves configuration into it.
    r = send(p, {0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0});
    // The ID is still 0xF3 and the rest zero: the analog choice is stored, but the pad stays in
    // configuration.
    EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(p.mode_locked);
    r = send(p, {0x45, 0, 0, 0, 0, 0, 0, 0});
    // The 0x01 at index 4 already reflects the analog choice; the remaining values are fixed.
    EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0xF3, 0x5A, 0x01, 0x02, 0x01, 0x02, 0x01, 0x00}));
    (void)send(p, {0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.mode, PadMode::Analog);
    EXPECT_EQ(pad_id(p), 0x73);

    // Entering configuration again remembers analog; leaving returns to it.
    enter_config(p);
    EXPECT_EQ(p.mode_after_config, PadMode::Analog);
    (void)send(p, {0x43, 0x00, 0x01, 0, 0, 0, 0, 0});  // already in it: saved mode kept
    // Had the second entry saved the current mode, this would be Config and the exit below would
    // not reach analog.
    EXPECT_EQ(p.mode_after_config, PadMode::Analog);
    (void)send(p, {0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.mode, PadMode::Analog);
}

TEST(Pad, SetModeOutsideConfigurationDoesNothing) {
    Pad p = new_pad();
    (void)send(p, {0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0});
    // The command was answered to its end, but without configuration mode its parameters were
    // ignored.
    EXPECT_EQ(p.mode_after_config, PadMode::Digital);
    EXPECT_FALSE(p.mode_locked);
    // 0x43 0x00 outside configuration leaves the mode alone.
    (void)send(p, {0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.mode, PadMode::Digital);
}

TEST(Pad, ConstantCommandsByParameter) {
    struct Case {
        std::uint8_t command;
        std::uint8_t parameter;
        std::vector<std::uint8_t> answers;  // n = 2..7
    };
    const Case cases[] = {
        {0x46, 0x00, {0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}},
        {0x46, 0x01, {0x00, 0x00, 0x01, 0x01, 0x01, 0x14}},
        {0x46, 0x02, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x47, 0x00, {0x00, 0x00, 0x02, 0x00, 0x01, 0x00}},
        {0x47, 0x01, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x4C, 0x00, {0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {0x4C, 0x01, {0x00, 0x00, 0x00, 0x07, 0x00, 0x00}},
        {0x4C, 0x05, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Pad p = new_pad();
        enter_config(p);
        // The parameter is the third byte, n = 2; the zeros after it only clock out the answers.
        const auto r = send(p, {c.command, 0x00, c.parameter, 0, 0, 0, 0, 0});
        std::vector<std::uint8_t> expected{0xF3, 0x5A};
        expected.insert(expected.end(), c.answers.begin(), c.answers.end());
        EXPECT_EQ(values(r), expected) << int{c.command} << "/" << int{c.parameter};
        EXPECT_FALSE(r.back().ack);
    }
}

TEST(Pad, StatusReportsTheAnalogLed) {
    Pad p = new_pad();
    // Set directly, without commands, to show that the answer depends on this field and not on the
    // current mode, which is still digital.
    p.mode_after_config = PadMode::Analog;
    const auto r = send(p, {0x45, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(r[4].value, 0x01);
}

TEST(Pad, MotorMapDrivesTheMotorsInAnalogPolls) {
    Pad p = new_pad();
    enter_config(p);
    auto r = send(p, {0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    // The old map is returned, here the initial 0xFF entries, while the new one is stored.
    EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(p.motor_map, (std::array<std::uint8_t, 6>{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Swapping the two motors makes the returned old values, 0x00 and 0x01, differ from the ones
    // sent.
    r = send(p, {0x4D, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(r[2].value, 0x00);  // the old map comes back
    EXPECT_EQ(r[3].value, 0x01);
    (void)send(p, {0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});

    // Digital mode: the motors stay off.
    (void)send(p, {0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
    ASSERT_EQ(p.mode, PadMode::Digital);
    (void)send(p, {0x42, 0x00, 0x01, 0xC0});
    // The map is set and 0x01 was sent for the small motor, so the digital mode alone keeps it
    // off.
    EXPECT_FALSE(p.small_motor_on);
    EXPECT_EQ(p.large_motor, 0);

    // Switches the mode directly and keeps the map, where byte 2 drives the small motor and byte 3
    // the large one.
    p.mode = PadMode::Analog;
    (void)send(p, {0x42, 0x00, 0x03, 0xC0, 0, 0, 0, 0});
    EXPECT_TRUE(p.small_motor_on);
    EXPECT_EQ(p.large_motor, 0xC0);
    (void)send(p, {0x42, 0x00, 0x02, 0x00, 0, 0, 0, 0});
    // 0x02 has bit 0 clear, so the small motor stops although the byte is not zero.
    EXPECT_FALSE(p.small_motor_on);
    // One digital and two analog polls; the 0x43 and 0x4D exchanges do not count.
    EXPECT_EQ(p.completed_polls, 3u);
}

TEST(Pad, UnknownCommandsEndAfterOneDataByte) {
    for (std::uint8_t cmd : {0x48, 0x4B, 0x00, 0x99}) {
        Pad p = new_pad();
        // Three bytes complete the exchange: 0xFF comes at n = 2 without acknowledge.
        const auto r = send(p, {cmd, 0x00, 0x00});
        EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0x41, 0x5A, 0xFF})) << int{cmd};
        EXPECT_EQ(acks(r), (std::vector<bool>{true, true, false}));
    }
}

TEST(Pad, WithoutConfigurationCommandsEverythingIsAPoll) {
    Pad p = new_pad();
    p.analog_capable = false;
    p.buttons = 0x0001;
    // The same bytes would enter configuration on a capable pad. Here they are a digital poll that
    // ends after four bytes, with 0xFE for the pressed button.
    const auto r = send(p, {0x43, 0x00, 0x01, 0x00});
    EXPECT_EQ(values(r), (std::vector<std::uint8_t>{0x41, 0x5A, 0xFE, 0xFF}));
    EXPECT_EQ(p.mode, PadMode::Digital);
    EXPECT_FALSE(r.back().ack);
}

}  // namespace
}  // namespace corvane
