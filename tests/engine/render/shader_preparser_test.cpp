#include "engine/render/shader_preparser.h"

#include "engine/core/resource_manager.h"
#include "engine/render/shader_defines.h"
#include "engine/render/source_stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::preparse;
using tq::ShaderDefines;

class ShaderPreparserTest : public ::testing::Test {
protected:
    ShaderPreparserTest() {
        defines.setDefine("LIGHTS", "4");
        defines.setDefine("SKINNED", "1");
        defines.addLiteral("precision highp float;");
    }

    // The pragma that appends the file of that name in the temporary folder.
    std::string appendOf(const std::string& name) const { return "#pragma TQ append(\"" + dir.file(name) + "\")"; }

    // What the constructor's define set prints: the defines in the order they were set, then the
    // literal on its own line. Keep it in step with the constructor, as expected outputs paste it
    // after each live #version line.
    static constexpr const char* kDefineText = "#define LIGHTS 4\n#define SKINNED 1\nprecision highp float;\n";

    ShaderDefines defines;
    tq::test::TempDir dir;
};

TEST_F(ShaderPreparserTest, RewritesVersionLinesAndEnginePragmasOnly) {
    const std::string d = kDefineText;
    const struct {
        const char* what;
        std::string source;
        std::string expected;
    } cases[] = {
        {"no keywords", "void main() {}\n", "void main() {}\n"},
        {"version", "#version 450 core\nvoid main() {}\n", "#version 450 core\n" + d + "void main() {}\n"},
        {"version at the end", "x\n#version 450", "x\n#version 450\n" + d},
        {"blanks before version", "  \t#version 450\nx", "  \t#version 450\n" + d + "x"},
        {"version in a comment", "// #version 100\n#version 450\n", "// #version 100\n#version 450\n" + d},
        {"foreign pragma", "#pragma optimize(off)\nx\n", "#pragma optimize(off)\nx\n"},
        {"foreign pragma last", "x\n#pragma once", "x\n#pragma once"},
        {"unknown engine command", "a\n#pragma TQ frobnicate(\"x\")\nb\n", "a\nb\n"},
        {"lower-case prefix", "a\n#pragma tq frobnicate(\"x\")\nb\n", "a\nb\n"},
        {"engine pragma without parenthesis", "a\n#pragma TQ append\nb\n", "a\n"},
        {"defines without a manager", "a\n#pragma TQ defines(\"x.defs\")\nb\n", "a\nb\n"},
        {"version and pragma as parts of words", "#versions #pragmatic\n", "#versions #pragmatic\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preparse(defines, c.source, nullptr), c.expected) << c.what;
}

TEST_F(ShaderPreparserTest, AppendsFilesRecursivelyWithTheirVersionLines) {
    dir.write("inner.glsl", "INNER\n");
    dir.write("outer.glsl", "#version 330\nOUTER1\n" + appendOf("inner.glsl") + "\nOUTER2\n");
    const std::string source = "MAIN1\n" + appendOf("outer.glsl") + "\nMAIN2\n";
    EXPECT_EQ(preparse(defines, source, nullptr),
              std::string("MAIN1\n#version 330\n") + kDefineText + "OUTER1\nINNER\n\nOUTER2\n\nMAIN2\n");
}

// A parenthesis touching the closing quote is consumed with the name. One that follows a blank
// stays in the stream and is copied out, hence "X )".
TEST_F(ShaderPreparserTest, ClosingParenthesisStaysOnlyWhenSeparatedFromTheName) {
    dir.write("x.glsl", "X");
    const std::string path = dir.file("x.glsl");
    EXPECT_EQ(preparse(defines, "#pragma TQ append(\"" + path + "\")\n", nullptr), "X\n");
    EXPECT_EQ(preparse(defines, "#pragma TQ append ( \"" + path + "\" )\n", nullptr), "X )\n");
}

TEST_F(ShaderPreparserTest, QuotedNameJoinsItsWordsWithSingleSpaces) {
    dir.write("my file.glsl", "SPACED");
    const std::string source = "#pragma TQ append(\"" + dir.file("my  file.glsl") + "\")";
    EXPECT_EQ(preparse(defines, source, nullptr), "SPACED");
}

TEST_F(ShaderPreparserTest, MissingFileIsReplacedByAnErrorComment) {
    EXPECT_EQ(preparse(defines, "a\n#pragma TQ append(\"no/such.glsl\")\nb", nullptr),
              "a\n\n//TQ Preparser Error. Append: opening of file \"no/such.glsl\" failed.\n\nb");
}

TEST_F(ShaderPreparserTest, AppendFallsBackToTheCurrentResourceDirectory) {
    dir.write("shaders/common.glsl", "COMMON");
    tq::ResourceManager manager;
    // lit.shader itself is never written; its folder is what lets common.glsl be found. The scope
    // must still be alive when preparse runs.
    const tq::ResourceManager::DirectoryScope scope(dir.file("shaders/lit.shader"), true);
    const std::string source = "#pragma TQ append(\"common.glsl\")";
    EXPECT_EQ(preparse(defines, source, &manager), "COMMON");
    // Without a manager there is no current directory to fall back on.
    EXPECT_NE(preparse(defines, source, nullptr).find("opening of file \"common.glsl\" failed"), std::string::npos);
}

TEST_F(ShaderPreparserTest, RefusesAppendCyclesAndDeepNesting) {
    // A file that appends itself.
    {
        dir.write("self.glsl", "S\n" + appendOf("self.glsl") + "\n");
        tq::test::LogCapture capture;
        const std::string out = preparse(defines, appendOf("self.glsl"), nullptr);
        EXPECT_NE(capture.take().find("refused to append"), std::string::npos);
        EXPECT_EQ(out, "S\n\n//TQ Preparser Error. Append: file \"" + dir.file("self.glsl") +
                           "\" refused: it appends itself, or appends nest too deeply.\n\n");
    }
    // Two files that append each other: each is pasted once.
    {
        dir.write("a.glsl", "A\n" + appendOf("b.glsl") + "\n");
        dir.write("b.glsl", "B\n" + appendOf("a.glsl") + "\n");
        tq::test::LogCapture capture;
        const std::string out = preparse(defines, appendOf("a.glsl"), nullptr);
        capture.take();
        EXPECT_EQ(out.find("A\n"), 0u);
        EXPECT_NE(out.find("B\n"), std::string::npos);
        // b.glsl is pasted inside a.glsl, and its append of a.glsl is the one refused, so the
        // message names a.glsl.
        EXPECT_NE(out.find("\"" + dir.file("a.glsl") + "\" refused"), std::string::npos);
    }
    // A chain of distinct files deeper than the bound stops at the bound.
    {
        // Files 0 to 39 each print one L and append the next. Files 0 to 31 are pasted, giving 32
        // levels; chain32.glsl is refused, so END in chain40.glsl is not reached.
        for (int i = 0; i < 40; ++i)
            dir.write("chain" + std::to_string(i) + ".glsl", "L\n" + appendOf("chain" + std::to_string(i + 1) + ".glsl"));
        dir.write("chain40.glsl", "END");
        tq::test::LogCapture capture;
        const std::string out = preparse(defines, appendOf("chain0.glsl"), nullptr);
        capture.take();
        size_t levels = 0;
        for (size_t at = out.find("L\n"); at != std::string::npos; at = out.find("L\n", at + 1))
            ++levels;
        EXPECT_EQ(levels, 32u);
        EXPECT_EQ(out.find("END"), std::string::npos);
        EXPECT_NE(out.find("\"" + dir.file("chain32.glsl") + "\" refused"), std::string::npos);
    }
}

TEST_F(ShaderPreparserTest, DefinesPragmaPastesTheNamedSetEachTime) {
    const std::string path = dir.write(
        "common.defs",
        "<defs rid=\"DEFS\"><define name=\"A\" value=\"1\"/><define name=\"B\" value=\"x y\"/>"
        "<define name=\"A\" value=\"2\"/><define name=\"NOVALUE\"/><literal>#extension GL_foo : enable</literal></defs>");
    tq::ResourceManager manager;
    const std::string source = "#pragma TQ defines(\"" + path + "\")\nX\n#pragma TQ defines(\"" + path + "\")\n";
    // A is set twice: the later value 2 wins but keeps the first position. NOVALUE has no value
    // and is left out, and the literal follows the defines.
    const std::string set = "#define A 2\n#define B x y\n#extension GL_foo : enable\n";
    EXPECT_EQ(preparse(defines, source, &manager), set + "\nX\n" + set + "\n");
    // A resource of another class, or none, pastes nothing.
    dir.write("other.xml", "<x/>");
    EXPECT_EQ(preparse(defines, "#pragma TQ defines(\"" + dir.file("other.xml") + "\")\nY", &manager), "\nY");
    EXPECT_EQ(preparse(defines, "#pragma TQ defines(\"missing.defs\")\nY", &manager), "\nY");
}

// A parenthesis directly after the closing quote is taken, while one after a blank is left. A
// missing or unterminated quote gives an empty name and uses up the whole text.
TEST(SourceStreamTest, ReadQuotedNameTakesTheTextBetweenTheQuotes) {
    const struct {
        const char* text;
        const char* name;
        const char* rest;  // what stays unread
    } cases[] = {
        {"(\"a.glsl\") tail", "a.glsl", " tail"},
        {"( \"a b\" )", "a b", " )"},
        {"( \"a   b  c\")", "a b c", ""},
        {"// \"skipped\"\n(\"kept\")", "kept", ""},
        {"( \"unterminated", "", ""},
        {"no quote at all", "", ""},
    };
    for (const auto& c : cases) {
        tq::SourceStream in(c.text);
        EXPECT_EQ(tq::readQuotedName(in), c.name) << c.text;
        EXPECT_EQ(in.text().substr(in.position()), c.rest) << c.text;
    }
}

} // namespace
