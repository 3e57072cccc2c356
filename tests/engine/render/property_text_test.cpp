/*
 * Checks how property text becomes typed values. parsePropertyText splits it into statements of
 * type, name and value; readPropertyValue picks the value type from the type word and hands the
 * value read to a callback. The component and bool readers, tested on their own, turn value text
 * into numbers. Each step is lenient: incomplete statements are dropped and unreadable components
 * keep their defaults.
 */
#include "engine/render/property_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::PropertyStatement;

// Joining everything into one string lets a single comparison catch missing, extra and reordered
// statements.
std::string joined(const std::vector<PropertyStatement>& statements) {
    std::string text;
    for (const PropertyStatement& s : statements)
        text += s.type + "|" + s.name + "|" + s.value + "\n";
    return text;
}

// Equals signs, commas and runs of blanks all only separate words. A statement of fewer than three
// words is dropped without disturbing the next, as "float short" and "float" show.
TEST(PropertyTextTest, SplitsStatementsAtSemicolonsAndLineEnds) {
    const struct {
        const char* text;
        const char* statements;
    } cases[] = {
        {"float a = 1; vec3 b = 1, 2, 3", "float|a|1\nvec3|b|1 2 3\n"},
        {"float a 1\n  vec3 b 1 2 3  \n", "float|a|1\nvec3|b|1 2 3\n"},
        {"vec2 c=4,5;;\n\n", "vec2|c|4 5\n"},
        {"float short; float; bool flag false", "bool|flag|false\n"},
        {"mat2   m   1    2\t3 4", "mat2|m|1 2 3 4\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(tq::parsePropertyText(c.text)), c.statements) << c.text;
}

TEST(PropertyTextTest, ComponentsKeepTheirDefaultsFromTheFirstUnreadableOne) {
    // Only the first component is read; the others keep the identity matrix's values, not zeros.
    const tq::Matrix3x3 m3 = tq::readPropertyComponents<tq::Matrix3x3>("5");
    EXPECT_EQ(m3, (tq::Matrix3x3{{5, 0, 0, 0, 1, 0, 0, 0, 1}}));
    // Reading stops at "x", so the 4 after it is not taken.
    EXPECT_EQ(tq::readPropertyComponents<tq::Vector4>("1 2 x 4"), (tq::Vector4{1, 2, 0, 0}));
    EXPECT_EQ(tq::readPropertyComponents<tq::Vector3T<int32_t>>("7 -8"), (tq::Vector3T<int32_t>{7, -8, 0}));
    EXPECT_EQ(tq::readPropertyComponents<float>(""), 0.0f);
    EXPECT_EQ(tq::readPropertyComponents<tq::Matrix4x4>("2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1"),
              (tq::Matrix4x4{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}}));
}

TEST(PropertyTextTest, TypeWordsSelectTheValueType) {
    const struct {
        const char* word;
        const char* value;
        tq::UniformType type;
    } cases[] = {
        {"float", "1.5", tq::UniformType::Float},  {"int", "3", tq::UniformType::Int},
        {"sampler", "2", tq::UniformType::Int},    {"bool", "yes", tq::UniformType::Int},
        {"uint", "4", tq::UniformType::Uint},      {"uivec2", "1 2", tq::UniformType::UVec2},
        {"ivec4", "1 2 3 4", tq::UniformType::IVec4}, {"mat4", "", tq::UniformType::Mat4},
    };
    for (const auto& c : cases) {
        tq::UniformType read{};
        // The callback is compiled for every value type, and decay_t strips the const reference so
        // that the traits find the plain type.
        EXPECT_TRUE(tq::readPropertyValue({c.word, "n", c.value}, [&](const auto& value) {
            read = tq::UniformTraits<std::decay_t<decltype(value)>>::kType;
        })) << c.word;
        EXPECT_EQ(read, c.type) << c.word;
    }
    // The shading language's unsigned vector words are not property words.
    EXPECT_FALSE(tq::readPropertyValue({"uvec2", "n", "1 2"}, [](const auto&) { FAIL(); }));
    // An unknown word must return false without calling back.
    EXPECT_FALSE(tq::readPropertyValue({"texture", "n", "1"}, [](const auto&) { FAIL(); }));
}

TEST(PropertyTextTest, BoolIsZeroOnlyForFalseAndZero) {
    const struct {
        const char* value;
        int32_t read;
    } cases[] = {{"false", 0}, {"0", 0}, {"true", 1}, {"1", 1}, {"FALSE", 1}, {"no", 1}, {"0 extra", 0}};
    // Only the first word counts and case matters: "0 extra" reads as 0, but "FALSE" and "no" as
    // 1.
    for (const auto& c : cases)
        EXPECT_EQ(tq::readPropertyBool(c.value), c.read) << c.value;
}

} // namespace
