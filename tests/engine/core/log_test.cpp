#include "engine/core/log.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(LogTest, EachLineStartsWithANewLineAndKeepsItsBytes) {
    tq::test::LogCapture capture;
    tq::logLine("Zone load: %s", "North");
    tq::logLine("\t%s: %d, %d", "Point", 3, -4);
    tq::logLine("Focus lost\n");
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
    ASSERT_EQ(text.size(), 400u * 5);
    for (size_t at = 0; at < text.size(); at += 5) {
        const std::string line = text.substr(at, 5);
        EXPECT_TRUE(line == "\naaaa" || line == "\nbbbb") << line;
    }
}

} // namespace
