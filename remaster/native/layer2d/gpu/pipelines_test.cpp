#include "native/layer2d/gpu/pipelines.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"
#include "native/layer2d/translator.hpp"

namespace tw::remaster::layer2d {
namespace {

// Validation messages of the current test.
std::vector<std::string> validation;

std::shared_ptr<gpu::Device> device() {
    gpu::DeviceOptions options;
    options.on_validation_message = [](std::string_view m) { validation.emplace_back(m); };
    auto made = gpu::Device::create(std::move(options));
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
}

std::vector<std::uint32_t> shader_words(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The shader module, the layout (with `push_bytes` of push constants for
// the fragment stage) and the pipelines of kinds [0, end).
struct Layer2dGpu {
    std::shared_ptr<gpu::Device> device;
    VkShaderModule shader = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<std::unique_ptr<Layer2dPipeline>> pipelines;

    Layer2dGpu(std::shared_ptr<gpu::Device> d, const char* shader_path, std::uint32_t push_bytes,
               const Layer2dVertexLayout& vertices, std::uint32_t end)
        : device(std::move(d)) {
        const std::vector<std::uint32_t> code = shader_words(shader_path);
        VkShaderModuleCreateInfo mci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0, code.size() * 4,
                                     code.data()};
        EXPECT_EQ(vkCreateShaderModule(device->device(), &mci, nullptr, &shader), VK_SUCCESS);
        const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, push_bytes};
        VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 0, nullptr,
                                       push_bytes != 0 ? 1u : 0u, &push};
        EXPECT_EQ(vkCreatePipelineLayout(device->device(), &pli, nullptr, &layout), VK_SUCCESS);
        pipelines = layer2d_blend_pipelines(device, layout, shader, vertices, 0, end);
    }
    ~Layer2dGpu() {
        pipelines.clear();
        vkDestroyPipelineLayout(device->device(), layout, nullptr);
        vkDestroyShaderModule(device->device(), shader, nullptr);
    }
};

// Moves both targets to attachment layout and begins rendering into them,
// cleared to `colour_clear` and (red) `mask_red`.
void begin_targets(VkCommandBuffer cb, gpu::Texture& colour, gpu::Texture& mask, std::array<float, 4> colour_clear,
                   float mask_red) {
    colour.transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    mask.transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo targets[2]{};
    for (auto& t : targets) {
        t.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        t.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        t.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        t.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
    targets[0].imageView = colour.view();
    for (std::size_t k = 0; k < 4; ++k) targets[0].clearValue.color.float32[k] = colour_clear[k];
    targets[1].imageView = mask.view();
    targets[1].clearValue.color.float32[0] = mask_red;
    VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, {colour.width(), colour.height()}};
    ri.layerCount = 1;
    ri.colorAttachmentCount = 2;
    ri.pColorAttachments = targets;
    vkCmdBeginRendering(cb, &ri);
}

struct Pixels {
    std::array<std::uint8_t, 4> colour{};
    std::array<std::uint8_t, 2> mask{};
};

// A 4 x 4 target cleared to `destination` (the mask to red 77), drawn over
// whole by one triangle of the source colour with kind `kind`'s pipeline.
Pixels draw(Layer2dGpu& g, std::uint32_t kind, std::array<std::uint8_t, 4> source,
            std::array<std::uint8_t, 4> destination, float constant) {
    const auto& d = g.device;
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    gpu::Texture colour(d, 4, 4, kLayer2dColourFormat, usage);
    gpu::Texture mask(d, 4, 4, kLayer2dMaskFormat, usage);
    gpu::Buffer vertices(d, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    const float triangle[6] = {-1, -1, 3, -1, -1, 3};
    vertices.reserve(sizeof triangle);
    std::memcpy(vertices.data(), triangle, sizeof triangle);
    float push[4];
    for (std::size_t k = 0; k < 4; ++k) push[k] = static_cast<float>(source[k]) / 255.0f;

    d->run_commands([&](VkCommandBuffer cb) {
        std::array<float, 4> clear{};
        for (std::size_t k = 0; k < 4; ++k) clear[k] = destination[k] / 255.0f;
        begin_targets(cb, colour, mask, clear, 77.0f / 255.0f);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, g.pipelines[kind]->handle());
        gpu::set_viewport(cb, 4, 4);
        const float constants[4] = {constant, constant, constant, constant};
        vkCmdSetBlendConstants(cb, constants);
        vkCmdPushConstants(cb, g.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
        const VkBuffer buffer = vertices.handle();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
        vkCmdDraw(cb, 3, 1, 0, 0);
        vkCmdEndRendering(cb);
    });
    colour.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    mask.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const std::vector<std::uint8_t> c = colour.read_back(staging);
    Pixels out;
    std::memcpy(out.colour.data(), c.data() + 4 * 5, 4);  // texel (1, 1)
    const std::vector<std::uint8_t> m = mask.read_back(staging);  // two bytes a texel
    std::memcpy(out.mask.data(), m.data() + 2 * 5, 2);
    return out;
}

TEST(Layer2dPipelines, EachKindBlendsAsTheGameDoes) {
    const auto d = device();
    ASSERT_TRUE(d);
    Layer2dGpu g(d, TW_BLEND_TEST_SHADER, 16, Layer2dVertexLayout{8, {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}}}, 10);
    ASSERT_EQ(g.pipelines.size(), 10u);
    for (std::uint32_t k = 0; k < 10; ++k) EXPECT_EQ(g.pipelines[k]->kind(), k);
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint8_t source, destination;
        float constant;
        std::uint8_t want, want_alpha;
    } cases[] = {
        {"opaque", 0, 77, 200, 0, 77, 30},
        {"average: the shader halved the source", 1, 60, 100, 0.5f, 110, 40},
        {"add saturates", 2, 128, 192, 0, 255, 40},
        {"subtract", 3, 64, 255, 0, 191, 40},
        {"subtract below zero", 3, 200, 100, 0, 0, 40},
        {"add a quarter: the shader quartered the source", 4, 30, 100, 0, 130, 40},
        {"an unknown kind is opaque", 9, 77, 200, 0, 77, 30},
    };
    for (const Case& c : cases) {
        const Pixels p = draw(g, c.kind, {c.source, c.source, c.source, 30}, {c.destination, c.destination,
                                                                               c.destination, 40},
                              c.constant);
        EXPECT_EQ(p.colour[0], c.want) << c.name;
        EXPECT_EQ(p.colour[2], c.want) << c.name;
        EXPECT_EQ(p.colour[3], c.want_alpha) << c.name;
        EXPECT_EQ(p.mask[0], 77u) << c.name;   // never written
        EXPECT_EQ(p.mask[1], 255u) << c.name;  // the layer's coverage
    }
    EXPECT_TRUE(validation.empty()) << validation.front();
}

TEST(Layer2dPipelines, BlendStates) {
    EXPECT_EQ(layer2d_blend_attachments(3).colour.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(layer2d_blend_attachments(1).colour.dstColorBlendFactor, VK_BLEND_FACTOR_CONSTANT_COLOR);
    EXPECT_EQ(layer2d_blend_attachments(0).colour.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(layer2d_blend_attachments(4).colour.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(layer2d_blend_attachments(5).colour.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(layer2d_blend_attachments(2).mask.colorWriteMask, VK_COLOR_COMPONENT_G_BIT);
    EXPECT_EQ(layer2d_blend_attachments(2).mask.blendEnable, VK_FALSE);
}

// The 2D layer drawn on the GPU at scale 1 against the emulator: each GP0
// stream of the table goes both through `gp0_process_word` and through
// `translate_packets`, whose batches are drawn into a 1024 x 512 target
// with the blend kinds' pipelines, each batch clipped to its rectangle.
// The target's colour, read back as 5-bit channels, must equal the
// emulator's VRAM picture (bits 0-14) at every pixel.
//
// The test shader does the untextured part of the layer's fragment work
// (vertex colour or colour planes, dither, the blend kinds' source); the
// textured kinds need the drawing pass's VRAM sampling (CLUTs, windows,
// texel transparency), which is built with that pass and compared there.

using corvane::raster_testing::command;
using corvane::raster_testing::rgb;
using corvane::raster_testing::xy;

// The emulator-match test's target: the whole VRAM.
constexpr std::uint32_t kWidth = 1024, kHeight = 512;

// Every packet's vertices and batches, in order, the batches' first vertex
// counted from the start of the whole list.
struct Drawn {
    std::vector<HwVertex> vertices;
    std::vector<DrawBatch> batches;
};

Drawn translate_stream(const std::vector<std::vector<std::uint32_t>>& stream) {
    Translator t = new_translator();
    Drawn out;
    for (const auto& words : stream) {
        const Gp0Packet packet = make_packet(words);
        const Translation r = translate_packets(t, std::span<const Gp0Packet>(&packet, 1));
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), r.vertices.begin(), r.vertices.end());
        for (DrawBatch b : r.batches) {
            b.first += base;
            out.batches.push_back(b);
        }
    }
    return out;
}

// The batches drawn into a cleared target; each pixel as a 15-bit colour.
std::vector<std::uint16_t> render(Layer2dGpu& g, const Drawn& drawn) {
    const auto& d = g.device;
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    gpu::Texture colour(d, kWidth, kHeight, kLayer2dColourFormat, usage);
    gpu::Texture mask(d, kWidth, kHeight, kLayer2dMaskFormat, usage);
    gpu::Buffer vertices(d, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    vertices.reserve(std::max<std::size_t>(1, drawn.vertices.size()) * sizeof(HwVertex));
    if (!drawn.vertices.empty()) std::memcpy(vertices.data(), drawn.vertices.data(), drawn.vertices.size() * sizeof(HwVertex));

    d->run_commands([&](VkCommandBuffer cb) {
        begin_targets(cb, colour, mask, {0, 0, 0, 0}, 0);
        // VRAM rows top down, as the layer's own pass sets it.
        const VkViewport viewport{0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f, 1.0f};
        vkCmdSetViewport(cb, 0, 1, &viewport);
        const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        vkCmdSetBlendConstants(cb, half);
        const VkBuffer buffer = vertices.handle();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
        for (const DrawBatch& b : drawn.batches) {
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, g.pipelines[static_cast<std::size_t>(b.blend)]->handle());
            const VkRect2D scissor{{b.clip.left, b.clip.top},
                                   {static_cast<std::uint32_t>(b.clip.right - b.clip.left + 1),
                                    static_cast<std::uint32_t>(b.clip.bottom - b.clip.top + 1)}};
            vkCmdSetScissor(cb, 0, 1, &scissor);
            vkCmdDraw(cb, b.count, 1, b.first, 0);
        }
        vkCmdEndRendering(cb);
    });
    colour.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const std::vector<std::uint8_t> c = colour.read_back(staging);
    std::vector<std::uint16_t> out(kWidth * kHeight);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint16_t>(c[i * 4] >> 3 | (c[i * 4 + 1] >> 3) << 5 | (c[i * 4 + 2] >> 3) << 10);
    return out;
}

// A drawing area over the whole VRAM, then a grey background for the blends.
std::vector<std::vector<std::uint32_t>> with_background(std::vector<std::vector<std::uint32_t>> body) {
    std::vector<std::vector<std::uint32_t>> out{{0xE3000000}, {0xE4000000 | 511u << 10 | 1023u}, {0xE5000000},
                                                {command(0x02, rgb(96, 120, 200)), xy(0, 0), xy(320, 256)}};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::vector<std::uint32_t>> cases_with_mode(std::uint32_t mode, std::vector<std::vector<std::uint32_t>> body) {
    body.insert(body.begin(), {0xE1000000 | mode << 5});
    return with_background(std::move(body));
}

TEST(Layer2dGpuEmulatorMatch, UntexturedStreamsDrawTheEmulatorsPixels) {
    const auto d = device();
    ASSERT_TRUE(d);
    // The vertex as the shader reads it: position, colour, flags, planes.
    const Layer2dVertexLayout vertex{sizeof(HwVertex),
                                     {{0, 0, VK_FORMAT_R16G16_SINT, offsetof(HwVertex, x)},
                                      {1, 0, VK_FORMAT_R8G8B8A8_UINT, offsetof(HwVertex, colour)},
                                      {2, 0, VK_FORMAT_R32_UINT, offsetof(HwVertex, flags)},
                                      {3, 0, VK_FORMAT_R32G32B32A32_UINT, offsetof(HwVertex, planes)},
                                      {4, 0, VK_FORMAT_R32G32B32A32_UINT, offsetof(HwVertex, planes) + 16},
                                      {5, 0, VK_FORMAT_R32G32B32A32_UINT, offsetof(HwVertex, planes) + 32},
                                      {6, 0, VK_FORMAT_R32G32B32A32_UINT, offsetof(HwVertex, planes) + 48}}};
    Layer2dGpu g(d, TW_MATCH_TEST_SHADER, 0, vertex, 5);
    ASSERT_EQ(g.pipelines.size(), 5u);

    const std::uint32_t red = rgb(200, 40, 10), blue = rgb(20, 90, 250);
    const std::vector<std::uint32_t> mono_triangle{command(0x20, red), xy(10, 10), xy(90, 30), xy(30, 100)};
    const std::vector<std::uint32_t> mono_quad{command(0x28, blue), xy(100, 10), xy(180, 14), xy(104, 90), xy(170, 96)};
    const std::vector<std::uint32_t> shaded_triangle{command(0x30, rgb(255, 0, 0)), xy(200, 10), rgb(0, 255, 0),
                                                     xy(300, 40), rgb(0, 0, 255), xy(220, 120)};
    const std::vector<std::uint32_t> shaded_quad{command(0x38, rgb(255, 255, 0)), xy(10, 130), rgb(0, 255, 255),
                                                 xy(120, 126), rgb(255, 0, 255), xy(14, 220), rgb(30, 30, 30),
                                                 xy(126, 230)};
    const std::vector<std::uint32_t> rects{command(0x60, red), xy(140, 130), 0x00300040u};
    const std::vector<std::uint32_t> dot{command(0x68, blue), xy(150, 200)};
    const std::vector<std::uint32_t> tile8{command(0x70, blue), xy(160, 200)};
    const std::vector<std::uint32_t> tile16{command(0x78, red), xy(180, 200)};
    const std::vector<std::uint32_t> mono_line{command(0x40, rgb(250, 250, 250)), xy(200, 140), xy(310, 170)};
    const std::vector<std::uint32_t> steep_line{command(0x40, rgb(10, 250, 90)), xy(210, 250), xy(230, 135)};
    const std::vector<std::uint32_t> shaded_line{command(0x50, rgb(255, 0, 0)), xy(200, 240), rgb(0, 0, 255), xy(318, 180)};
    const std::vector<std::uint32_t> polyline{command(0x48, rgb(255, 128, 0)), xy(240, 200), xy(300, 210), xy(260, 250),
                                              0x55555555};
    const std::vector<std::uint32_t> shaded_polyline{command(0x58, rgb(255, 0, 0)), xy(20, 240), rgb(0, 255, 0),
                                                     xy(90, 236), rgb(0, 0, 255), xy(60, 200), 0x55555555};
    const std::vector<std::vector<std::uint32_t>> every_kind{mono_triangle, mono_quad, shaded_triangle, shaded_quad,
                                                             rects, dot, tile8, tile16, mono_line, steep_line,
                                                             shaded_line, polyline, shaded_polyline};
    const auto semi = [](std::vector<std::vector<std::uint32_t>> packets) {
        for (auto& p : packets) p[0] |= 1u << 25;
        return packets;
    };

    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> stream;
    };
    std::vector<Case> cases{
        {"every untextured kind, opaque", with_background(every_kind)},
        {"average", cases_with_mode(0, semi(every_kind))},
        {"add", cases_with_mode(1, semi(every_kind))},
        {"subtract", cases_with_mode(2, semi(every_kind))},
        {"add a quarter", cases_with_mode(3, semi(every_kind))},
    };
    {
        auto dithered = every_kind;
        dithered.insert(dithered.begin(), {0xE1000000 | 1u << 9});
        cases.push_back({"dithered", with_background(dithered)});
    }
    {
        // Two drawing areas, an offset, and a fill that ignores both.
        std::vector<std::vector<std::uint32_t>> areas{{0xE3000000 | 20u << 10 | 30u}, {0xE4000000 | 150u << 10 | 200u}};
        areas.insert(areas.end(), every_kind.begin(), every_kind.end());
        areas.push_back({0xE3000000 | 100u << 10 | 220u});
        areas.push_back({0xE4000000 | 250u << 10 | 318u});
        areas.push_back({0xE5000000 | 0x7F0u | 0x7F8u << 11});  // offset (-16, -8)
        areas.insert(areas.end(), every_kind.begin(), every_kind.end());
        areas.push_back({command(0x02, rgb(8, 16, 24)), xy(400, 300), xy(48, 20)});
        cases.push_back({"drawing areas and offsets", with_background(areas)});
    }

    for (const Case& c : cases) {
        corvane::Gpu emulator = corvane::new_gpu();
        for (const auto& words : c.stream)
            for (const std::uint32_t w : words) corvane::gp0_process_word(emulator, w, false);
        const std::vector<std::uint16_t> pixels = render(g, translate_stream(c.stream));
        std::size_t differing = 0;
        std::string first;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint16_t want = emulator.vram.at(x, y) & 0x7FFF;
                const std::uint16_t got = pixels[y * kWidth + x];
                if (want == got) continue;
                if (differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): emulator " + std::to_string(want) +
                            ", layer " + std::to_string(got);
            }
        EXPECT_EQ(differing, 0u) << c.name << ": first at " << first;
    }
    EXPECT_TRUE(validation.empty()) << validation.front();
}

}  // namespace
}  // namespace tw::remaster::layer2d
