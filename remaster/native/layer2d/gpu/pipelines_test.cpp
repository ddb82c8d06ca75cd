/*
 * Checks the 2D layer's blending twice: by drawing with the pipelines of kinds 0 to 9 and reading
 * a texel back, and by comparing the blend state alone. The drawing test creates a device, builds
 * the pipelines over one shader and one layout, then runs each case on fresh targets so that no
 * result feeds the next. Validation messages from the device gather in a list shared by the file,
 * which that test expects to be empty at its end.
 */
#include "native/layer2d/gpu/pipelines.hpp"
#include "native/layer2d/gpu/targets_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>


namespace tw::remaster::layer2d {
namespace {

// Validation messages of the current test.
std::vector<std::string> validation;

std::shared_ptr<gpu::Device> device() {
    gpu::DeviceOptions options;
    // The message arrives as a view, so the list builds its own string from it and can be read
    // after the callback returns.
    options.on_validation_message = [](std::string_view m) { validation.emplace_back(m); };
    auto made = gpu::Device::create(std::move(options));
    // ASSERT_TRUE needs a function returning void, so a failure is only recorded here; the caller
    // has to stop on the null pointer. The error is read only when the expectation fails.
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
}

std::vector<std::uint32_t> shader_words(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Division drops bytes after the last whole word, and a file that cannot be opened gives no
    // words. Copying into 32-bit storage also gives the alignment Vulkan asks of shader code.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The shader module, the layout (with `push_bytes` of push constants for
// the fragment stage) and the pipelines of kinds [0, end).
struct Layer2dGpu {
    // Shared ownership keeps the device alive until the destructor below has released the handles
    // made from it.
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
        // Vulkan does not allow a push constant range of size zero, so with `push_bytes` 0 the
        // range count is 0 and the pointer is ignored.
        VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 0, nullptr,
                                       push_bytes != 0 ? 1u : 0u, &push};
        EXPECT_EQ(vkCreatePipelineLayout(device->device(), &pli, nullptr, &layout), VK_SUCCESS);
        pipelines = layer2d_blend_pipelines(device, layout, shader, vertices, 0, end);
    }
    ~Layer2dGpu() {
        // Members are destroyed after this body, so without the clear the pipelines would outlive
        // the layout and shader they were built with.
        pipelines.clear();
        vkDestroyPipelineLayout(device->device(), layout, nullptr);
        vkDestroyShaderModule(device->device(), shader, nullptr);
    }
};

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
    // The long edge runs along x + y = 2 and touches the corner (1, 1), so this one triangle
    // covers the whole clip square from -1 to 1 with no inner seam.
    const float triangle[6] = {-1, -1, 3, -1, -1, 3};
    vertices.reserve(sizeof triangle);
    std::memcpy(vertices.data(), triangle, sizeof triangle);
    float push[4];
    // Bytes become fractions for the shader: 77 is pushed as 77/255 and comes back as 77 from an
    // opaque draw. The four floats fill the 16 bytes the layout declares.
    for (std::size_t k = 0; k < 4; ++k) push[k] = static_cast<float>(source[k]) / 255.0f;

    d->run_commands([&](VkCommandBuffer cb) {
        std::array<float, 4> clear{};
        for (std::size_t k = 0; k < 4; ++k) clear[k] = destination[k] / 255.0f;
        begin_targets(cb, colour, mask, clear, 77.0f / 255.0f);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, g.pipelines[kind]->handle());
        gpu::set_viewport(cb, 4, 4);
        const float constants[4] = {constant, constant, constant, constant};
        // The constant is set for each draw, but it matters only to a kind whose factors name it,
        // such as kind 1, which scales the destination by it.
        vkCmdSetBlendConstants(cb, constants);
        vkCmdPushConstants(cb, g.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
        const VkBuffer buffer = vertices.handle();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
        vkCmdDraw(cb, 3, 1, 0, 0);
        vkCmdEndRendering(cb);
    });
    // begin_targets moved both images to this layout and ending the rendering does not change it,
    // so the fields hold the images' real layout before the read-back.
    colour.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    mask.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const std::vector<std::uint8_t> c = colour.read_back(staging);
    Pixels out;
    // In an image 4 texels wide, row 1 column 1 is texel 5: byte 20 at four bytes a texel here,
    // byte 10 at two in the mask.
    std::memcpy(out.colour.data(), c.data() + 4 * 5, 4);  // texel (1, 1)
    const std::vector<std::uint8_t> m = mask.read_back(staging);  // two bytes a texel
    std::memcpy(out.mask.data(), m.data() + 2 * 5, 2);
    return out;
}

TEST(Layer2dPipelines, EachKindBlendsAsTheGameDoes) {
    const auto d = device();
    ASSERT_TRUE(d);
    // The stride of 8 is the two floats of a corner, and the 16 bytes of push constants match what
    // draw() pushes.
    Layer2dGpu g(d, TW_BLEND_TEST_SHADER, 16, Layer2dVertexLayout{8, {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}}}, 10);
    // draw() indexes this list by kind unchecked, so a wrong size must end the test here.
    ASSERT_EQ(g.pipelines.size(), 10u);
    for (std::uint32_t k = 0; k < 10; ++k) EXPECT_EQ(g.pipelines[k]->kind(), k);
    // The blend adds, or subtracts source from destination, then clamps: 60 + 100 x 0.5 = 110, 128
    // + 192 = 320 gives 255, 255 - 64 = 191, 100 - 200 gives 0. Opaque kinds take the source's
    // alpha of 30; the others keep the destination's 40.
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
        // Source and destination are grey, so the expected value is the same whichever order the
        // format stores its channels in.
        const Pixels p = draw(g, c.kind, {c.source, c.source, c.source, 30}, {c.destination, c.destination,
                                                                               c.destination, 40},
                              c.constant);
        EXPECT_EQ(p.colour[0], c.want) << c.name;
        EXPECT_EQ(p.colour[2], c.want) << c.name;
        EXPECT_EQ(p.colour[3], c.want_alpha) << c.name;
        EXPECT_EQ(p.mask[0], 77u) << c.name;   // never written
        // The clear gives a value to the mask's red only and leaves green at 0, so 255 here must
        // come from the draw.
        EXPECT_EQ(p.mask[1], 255u) << c.name;  // the layer's coverage
    }
    EXPECT_TRUE(validation.empty()) << validation.front();
}

// Needs no device. The mask's write mask of green alone is what keeps its red at 77 in the drawing
// test, and kind 5 already has the opaque factor of zero.
TEST(Layer2dPipelines, BlendStates) {
    EXPECT_EQ(layer2d_blend_attachments(3).colour.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(layer2d_blend_attachments(1).colour.dstColorBlendFactor, VK_BLEND_FACTOR_CONSTANT_COLOR);
    EXPECT_EQ(layer2d_blend_attachments(0).colour.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(layer2d_blend_attachments(4).colour.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(layer2d_blend_attachments(5).colour.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(layer2d_blend_attachments(2).mask.colorWriteMask, VK_COLOR_COMPONENT_G_BIT);
    EXPECT_EQ(layer2d_blend_attachments(2).mask.blendEnable, VK_FALSE);
}

}  // namespace
}  // namespace tw::remaster::layer2d
