#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tq::test {

// A real OpenGL 4.5 core context (GLX, object sharing off) current on the creating thread,
// drawing into a small pbuffer. Tests that draw read their pixels back from framebuffers.
class GlTestContext {
public:
    GlTestContext();
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    void makeCurrent();
    void releaseCurrent();

private:
    void* display_ = nullptr;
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

} // namespace tq::test
