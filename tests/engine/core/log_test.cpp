/*
 * Checks the logger by putting a capture in place of its sink and comparing the bytes that arrive.
 * The first tests cover what one line looks like, how nested captures hand over and how outside
 * text is escaped. The last two check the call that logs and ends the process, and two threads
 * logging into one capture.
 */
#include "engine/core/log.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace {

TEST(LogTest, EachLineStartsWithANewLineAndKeepsItsBytes) {
    tq::test::LogCapture capture;
    tq::logLine("Zone load: %s", "North");
    tq::logLine("\t%s: %d, %d", "Point", 3, -4);
    tq::logLine("Focus lost\n");
    // Taking the text also empties the capture, so the next expectation sees the long line alone.
    EXPECT_EQ(capture.take(), "\nZone load: North\n\tPoint: 3, -4\nFocus lost\n");
    // Longer than the formatter's first buffer.
    const std::string longText(1000, 'x');
    tq::logLine("%s|", longText.c_str());
    EXPECT_EQ(capture.take(), "\n" + longText + "|");
}

TEST(LogTest, NestedCapturesHandBackThePreviousSink) {
    tq::test::LogCapture outer;
    {
        tq::test::LogCapture inner;
        tq::logLine("inner");
        EXPECT_EQ(inner.text(), "\ninner");
    }
    tq::logLine("outer");
    EXPECT_EQ(outer.text(), "\nouter");
}

// An outside string quoted in a line stays on that line, and the escapes read back unambiguously.
TEST(LogTest, OutsideStringsAreEscaped) {
    const struct {
        // A view, because one case holds a zero byte: its explicit length of 5 keeps what follows
        // the zero.
        std::string_view text;
        const char* escaped;
    } cases[] = {
        {"data/maps/a.xml", "data/maps/a.xml"},
        {"a\nForged line", "a\\nForged line"},
        {"\r\t", "\\r\\t"},
        {std::string_view("n\0l\x1B\x7F", 5), "n\\x00l\\x1B\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tq::escapeForLog(c.text), c.escaped) << c.escaped;
    tq::test::LogCapture capture;
    tq::logLine("Map %s", tq::escapeForLog("x\nMap refused").c_str());
    // The search starts at 1 because byte 0 is the line's own leading new line.
    EXPECT_EQ(capture.text().find('\n', 1), std::string::npos) << capture.text();
}

TEST(LogTest, LineAndExitEndsTheProcessWithTheStatus) {
    EXPECT_EXIT(tq::logLineAndExit(3, "Display connection lost"), testing::ExitedWithCode(3), "");
}

TEST(LogThreadsTest, LinesFromSeveralThreadsArriveWhole) {
    tq::test::LogCapture capture;
    std::thread a([] {
        for (int i = 0; i < 200; ++i) tq::logLine("aaaa");
    });
    std::thread b([] {
        for (int i = 0; i < 200; ++i) tq::logLine("bbbb");
    });
    a.join();
    b.join();
    const std::string text = capture.text();
    // Two threads log 200 lines of 5 bytes each, 2000 in all. A mixed line would show in a slice
    // below.
    ASSERT_EQ(text.size(), 400u * 5);
    for (size_t at = 0; at < text.size(); at += 5) {
        const std::string line = text.substr(at, 5);
        EXPECT_TRUE(line == "\naaaa" || line == "\nbbbb") << line;
    }
}

} // namespace
