// Pins the draw lists and frame lighting of the draw benchmark's synthetic
// tick, bit for bit, over several ticks and the frames between them: a
// faster list build must give every value it gave before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "native/draw/lists/interpolate.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/light/frame/frame_lighting.hpp"
#include "testing/draw_tick.hpp"

namespace tw::remaster::light {
namespace {

// FNV-1a over the values fed in, floats by their bits.
struct Digest {
    std::uint64_t h = 0xCBF29CE484222325ull;
    // Takes the value as eight bytes, lowest first, whatever its original width, so the digest
    // doesn't depend on the byte order of the machine. The product wraps modulo 2^64 by design.
    void add(std::uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            h ^= (v >> (8 * k)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    }
    // Going by the bits keeps 0.0 and -0.0 apart, which a comparison with == would not. A float is
    // widened as its 32-bit pattern, so it doesn't hash like the double of the same value.
    void add(float v) { add(std::uint64_t{std::bit_cast<std::uint32_t>(v)}); }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    // Nested arrays recurse down to their numbers. No length is fed in, because it is fixed by the
    // type.
    template <class T, std::size_t N>
    void add(const std::array<T, N>& a) {
        for (const T& v : a) add(v);
    }
    // Without this overload a 32-bit integer or a bool would be ambiguous between the float,
    // double and 64-bit versions. Signed values are sign-extended, so -1 feeds eight bytes of
    // 0xFF.
    template <class T>
        requires std::is_integral_v<T>
    void add(T v) {
        add(static_cast<std::uint64_t>(v));
    }
    void add(const draw::Transform& t) {
        for (const auto& row : t.rotation) add(row);
        add(t.translation);
    }
    void add(const LampPoint& l) {
        for (const float v : {l.x, l.y, l.z, l.r, l.g, l.b, l.reach, l.inner_radius}) add(v);
        add(l.count);
    }
};

// The order of the calls is part of the pinned values: moving or adding one changes each digest
// that passes through it. Labels are left out, which lets the test compare a labelled build with a
// plain one.
std::uint64_t lists_digest(const draw::SceneDrawLists& lists) {
    Digest d;
    d.add(lists.drawn);
    d.add(lists.rejected);
    d.add(lists.width);
    d.add(lists.height);
    // Each list's length goes in before its elements. Otherwise two objects with one and two
    // corners could hash like two objects with two and one.
    d.add(lists.objects.size());
    for (const draw::DrawObject& o : lists.objects) {
        d.add(o.atlas);
        d.add(o.character);
        d.add(o.corners.size());
        for (const draw::SceneCorner& c : o.corners) {
            for (const auto& s : c.shore) d.add(s);
            d.add(c.screen);
            d.add(c.texture);
            d.add(c.bucket);
            d.add(c.world);
            d.add(c.normal);
            d.add(c.fog);
            d.add(c.shore_distance);
            d.add(c.colour);
            d.add(c.flags);
            d.add(c.water);
        }
    }
    // The flag is fed even when there is no lit view, so that an unlit build differs from a lit
    // one in more than the missing data.
    d.add(lists.lit_view.has_value());
    if (lists.lit_view) {
        const draw::LitView& v = *lists.lit_view;
        d.add(v.camera);
        for (const float f : {v.ofx, v.ofy, v.h}) d.add(f);
        d.add(v.eye);
        d.add(v.casters.size());
        for (const draw::ShadowCaster& c : v.casters) {
            d.add(c.asset.index());
            d.add(c.atlas);
            d.add(c.model_to_world);
            // A null mesh feeds a length of 0, the same as an empty one, so the digest doesn't
            // tell those two apart.
            d.add(c.mesh ? c.mesh->size() : 0);
            if (c.mesh)
                for (const std::uint32_t w : *c.mesh) d.add(w);
        }
        d.add(v.character_casters.size());
        for (const draw::CharacterCasters& c : v.character_casters) {
            d.add(c.atlas);
            d.add(c.corners.size());
            for (const draw::CasterCorner& k : c.corners) {
                d.add(k.world);
                d.add(k.u);
                d.add(k.v);
                d.add(k.flags);
            }
        }
        d.add(v.lamps.size());
        for (const LampPoint& l : v.lamps) d.add(l);
    }
    return d.h;
}

// The uniform words include the debug view, which frame_lighting reads from TW_LIGHT_DEBUG. The
// pinned values therefore hold only for one setting of that variable, and a run with another will
// fail here.
std::uint64_t lighting_digest(const FrameLighting& lighting) {
    Digest d;
    for (const float f : light_uniform_words(lighting)) d.add(f);
    d.add(lighting.lamps.size());
    return d.h;
}

TEST(DrawTickDigest, ListsAndLightingStayBitForBit) {
    const auto fixture = testing::draw_tick_set();
    ASSERT_TRUE(fixture.has_value());
    ModelCache cache;
    draw::LampsContext lamps{cache, {}, {}};
    // Filled strictly in loop order, as the expected list is compared by position. A step gives 10
    // digests with lamps (two builds of tick, lighting and three frames between) and 8 without, so
    // three steps give 54.
    std::vector<std::uint64_t> got;
    for (std::int32_t step = 1; step <= 3; ++step) {
        // Used only as the starting point of the interpolation; step 1 therefore blends from tick
        // 0.
        const testing::DrawTick previous = testing::draw_tick(*fixture, step - 1);
        const testing::DrawTick current = testing::draw_tick(*fixture, step);
        for (const bool lit : {true, false}) {
            for (const bool fine : {true, false}) {
                draw::SceneListOptions options;
                options.fine_projection = fine;
                options.lamps = lit ? &lamps : nullptr;
                const auto lists = draw::build_scene_draw_lists(current.capture, current.scene, fixture->set, options);
                got.push_back(lists_digest(lists));
                // Labelled, every primitive is judged whole: the same lists.
                options.keep_labels = true;
                const auto labelled = draw::build_scene_draw_lists(current.capture, current.scene, fixture->set, options);
                // Switched off again so that the interpolated builds below take the unlabelled
                // path.
                options.keep_labels = false;
                EXPECT_EQ(lists_digest(labelled), got.back());
                // Rejected primitives get a label too, so the count is the sum of both and not
                // just what was drawn.
                EXPECT_EQ(labelled.labels.size(), lists.drawn + lists.rejected);
                if (lit) {
                    const auto lighting = frame_lighting(current.capture, lists);
                    ASSERT_TRUE(lighting.has_value());
                    got.push_back(lighting_digest(*lighting));
                }
                for (const double t : {0.25, 0.5, 0.75}) {
                    const auto between =
                        draw::interpolate_tick(previous.capture, previous.scene, current.capture, current.scene, t);
                    ASSERT_TRUE(between.has_value());
                    // This points at a local of the current pass, so it has to be set again before
                    // each build. The options object is made anew for every combination, which
                    // keeps the pointer out of the next plain tick build.
                    options.interpolated = &*between;
                    got.push_back(lists_digest(
                        draw::build_scene_draw_lists(current.capture, current.scene, fixture->set, options)));
                }
            }
        }
    }
    // Per step: lit and fine, lit, unlit and fine, unlit; each the tick (and its lighting when lit) then t 0.25, 0.5, 0.75.
    // The lighting entries follow the light rig's clock in game ticks.
    const std::vector<std::uint64_t> want{
        0x6D60BB6A907ABFFEull, 0x9065DC038F80C491ull, 0xCC2EBCD7D7C95945ull, 0x78E59E1099684283ull,
        0x0103F3C3A3C19814ull, 0x5E18BD70250AB302ull, 0x8EF8D3EFAB87A7C6ull, 0x505DBD4823C73F6Eull,
        0x2B43FED7DB08FCDFull, 0x31628EABE3772726ull, 0xA11102F9622EE333ull, 0x7E4FF24D225BCDD3ull,
        0xC2A0498F3AFBA040ull, 0x39F1E02521C039B7ull, 0x42C46BBDBC0246A5ull, 0xB856C532B9ECFDAEull,
        0xB31A48E121CBF0D8ull, 0x3AF6D2C0DD80825Aull, 0xC362A0769370B041ull, 0x225893D133CA0FAFull,
        0x477C87CB3B923C44ull, 0x58062D39A8A98911ull, 0x65477B7398796CF8ull, 0xF60ED96F4EC0FA66ull,
        0xB4875942955226BCull, 0x9FE6A73F4EF17F96ull, 0x12EC2962011C11EAull, 0xACC3D83298C12E73ull,
        0x02EFB02E066F92B6ull, 0x8A785D6534CE0A36ull, 0x710656DAC3CB0FAFull, 0x38037BAA68792F1Aull,
        0xF2AD219C5B64AA42ull, 0xF979515B4B2A02C5ull, 0x74FC58077790986Eull, 0x6B2F27CC71BF4970ull,
        0xA3CA73587F2228F4ull, 0x697900C60956F128ull, 0xB8B9C2BFD998F7E5ull, 0x9F902216CAE2C2ABull,
        0xB7A289F66E9EAB2Eull, 0x529522CF23691AE4ull, 0xD437237E359E55A4ull, 0xD4D71EAB3D17C2F2ull,
        0x7499F74DF574DC27ull, 0x9946B7D511DB3F84ull, 0xFF22D39768789E2Cull, 0xAEC48D20CF0F1943ull,
        0x2AD9D68500AC95CBull, 0xEA97C370BAC99CEDull, 0x6E3450D717D63B33ull, 0x3A6949BD85902158ull,
        0x17A02BD6BC50C702ull, 0xE3913FC57B35505Cull,
    };
    std::string text;
    for (const std::uint64_t h : got) {
        char buffer[32];
        // Prints each digest in the form of the expected list, so that after an intended change
        // the failure message can replace it. The text takes 23 characters and a terminator, which
        // fits the buffer.
        std::snprintf(buffer, sizeof buffer, "0x%016llXull, ", static_cast<unsigned long long>(h));
        text += buffer;
    }
    EXPECT_EQ(got, want) << text;
}

}  // namespace
}  // namespace tw::remaster::light
