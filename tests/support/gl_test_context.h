#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tq::test {

// A real OpenGL 4.5 core context (GLX) current on the creating thread, drawing into a small
// pbuffer. Tests that draw read their pixels back from framebuffers. Given another context, it
// shares that one's objects and display connection (as a loader thread's pooled context does);
// the other must outlive it. Otherwise it draws on the program's one connection to the display.
class GlTestContext {
public:
    explicit GlTestContext(const GlTestContext* shareWith = nullptr);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    void makeCurrent();
    void releaseCurrent();

private:
    bool openDisplay(const GlTestContext* shareWith);
    bool chooseConfig();

    void* display_ = nullptr;
    bool ownsDisplay_ = false;
    void* config_ = nullptr;
    void* context_ = nullptr;
    unsigned long pbuffer_ = 0;
    std::string error_;
};

// Base of every test suite that needs OpenGL; such suites are named ...GlTest so that CTest
// labels them "gl". Without a usable display the tests are skipped, unless TQ_REQUIRE_GL is
// set (as scripts/test does), in which case they fail.
class GlFixture : public ::testing::Test {
protected:
    void SetUp() override;
    GlTestContext gl_;
};

// Base of a GL suite whose tests draw in one context made before its first test and ended after
// its last, as a program drawing one picture after another does; for tests that each set the state
// they draw with. It spares each test the context's creation, much of a small test's time under
// the sanitizer. Skipped or failed without a display as GlFixture is.
class SharedGlFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // The suite's context, for contexts that share its objects.
    static GlTestContext& sharedGl() { return *shared_; }

private:
    static std::unique_ptr<GlTestContext> shared_;
};

} // namespace tq::test
