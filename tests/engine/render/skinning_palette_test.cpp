/*
 * Checks a uniform buffer of 4x4 matrices, 64 bytes each, as it is loaded from XML, filled, grown
 * and bound, by reading its size and bytes back from GL. A helper supplies numbered matrices to
 * upload. Growth is tried both from a declared capacity and from an empty buffer.
 */
#include "engine/render/skinning_palette.h"

#include "engine/core/resource_type_registry.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using tq::Matrix4x4;
using tq::SkinningPalette;
using tq::test::loadFromXmlText;

class SkinningPaletteGlTest : public tq::test::GlFixture {};

GLint bufferSize(GLuint buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    return size;
}

// Row 3 starts with the matrix's own index, so a matrix that lands in the wrong slot makes the
// comparison fail.
std::vector<Matrix4x4> joints(size_t count) {
    std::vector<Matrix4x4> matrices(count);
    for (size_t i = 0; i < count; ++i)
        matrices[i].setRow(3, {static_cast<float>(i), 1, 2, 1});
    return matrices;
}

TEST_F(SkinningPaletteGlTest, UploadReplacesTheLeadingMatricesAndGrowsAtCapacity) {
    const auto palette = loadFromXmlText<SkinningPalette>("<p rid=\"SKIN\" joints=\"40\" location=\"1\" bind=\"2\"/>");
    ASSERT_EQ(palette->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(palette->bindingIndex(), 2u);
    EXPECT_EQ(palette->capacity(), 40u);
    EXPECT_EQ(bufferSize(palette->buffer()), 40 * 64);

    // 30 matrices replace the first 30 and leave the rest of the storage as it was.
    const std::vector<unsigned char> marks(40 * 64, 0xAB);
    glNamedBufferSubData(palette->buffer(), 0, 40 * 64, marks.data());
    palette->upload(joints(30));
    std::vector<Matrix4x4> back(40);
    glGetNamedBufferSubData(palette->buffer(), 0, 40 * 64, back.data());
    EXPECT_EQ(std::vector<Matrix4x4>(back.begin(), back.begin() + 30), joints(30));
    // Matrices 30 to 39 must still hold the 0xAB fill: a shorter upload neither shrinks nor clears
    // the storage.
    EXPECT_EQ(std::memcmp(back.data() + 30, marks.data(), 10 * 64), 0);
    EXPECT_EQ(palette->capacity(), 40u);

    // More than the capacity: the storage is made for exactly that many.
    palette->upload(joints(50));
    EXPECT_EQ(palette->capacity(), 50u);
    EXPECT_EQ(bufferSize(palette->buffer()), 50 * 64);
    back.resize(50);
    glGetNamedBufferSubData(palette->buffer(), 0, 50 * 64, back.data());
    // Growing must send the full set, since the new storage cannot rely on the 30 matrices
    // uploaded earlier.
    EXPECT_EQ(back, joints(50));
}

TEST_F(SkinningPaletteGlTest, BindAtMakesAnEmptyBufferWhenThereIsNone) {
    SkinningPalette palette;
    EXPECT_EQ(palette.bindingIndex(), SkinningPalette::kUnsetPaletteBinding);
    palette.upload(joints(3));  // nothing to send to yet
    palette.bindAt(4);
    EXPECT_NE(palette.buffer(), 0u);
    // Capacity 0 shows that the three matrices sent before the buffer existed were dropped, not
    // kept for later.
    EXPECT_EQ(palette.capacity(), 0u);
    EXPECT_EQ(bufferSize(palette.buffer()), 0);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 4, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), palette.buffer());
    palette.upload(joints(2));
    // Two matrices exceed the capacity of 0, so the storage grows to exactly 128 bytes.
    EXPECT_EQ(bufferSize(palette.buffer()), 2 * 64);
}

TEST(SkinningPaletteTest, RegistersUnderItsNameAndAliases) {
    const auto& registry = tq::ResourceTypeRegistry::instance();
    for (const char* name : {"SkinningPalette", "Skin", "SKIN"})
        EXPECT_EQ(registry.typeIdOf(name), SkinningPalette::kTypeId) << name;
}

} // namespace
