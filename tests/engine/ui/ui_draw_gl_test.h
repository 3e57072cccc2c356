#pragma once

#include "engine/ui/ui_manager.h"
#include "tests/engine/render/draw_test_support.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace tq::test {

// Samples of data/ui/Samples on the UI manager's root, drawn by the manager into a 128 x 128
// colour target with a depth and stencil target beside it, with the front end's blending. The
// layout's unit square fills the target.
class UIDrawGlTest : public DrawGlTest {
protected:
    static constexpr uint32_t kSide = 128;

    void SetUp() override {
        DrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ui = std::make_unique<UIManager>();
        UIManager::global = ui.get();
        useTarget(kSide, kSide);
        SamplerSettings settings;
        settings.minFilter = GL_NEAREST;
        settings.internalFormat = GL_DEPTH24_STENCIL8;
        ASSERT_NE(stencil.create(kSide, kSide, settings), 0u);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.attach(&stencil, GL_DEPTH_STENCIL_ATTACHMENT, -1));
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override {
        glDisable(GL_BLEND);
        UIManager::global = nullptr;
        ui.reset();
        glBindVertexArray(0);
        DrawGlTest::TearDown();
    }

    // The sample on the root, the root drawing through the sample's transform state.
    template <class T>
    T* show(const char* path) {
        auto* loaded = resourceCast<T>(manager.get(sourceDir() + path));
        if (!loaded)
            return nullptr;
        loaded->release();
        ui->root.addChild(loaded);
        ui->root.transformState = loaded->transformState;
        ui->root.initView();
        return loaded;
    }
    void drawFrame() {
        target.clear();
        ui->update();
        glFinish();
    }
    // The colour at a point of the layout (y up).
    uint32_t at(float x, float y) { return pixel(static_cast<int>(x * kSide), static_cast<int>(y * kSide)); }

    std::unique_ptr<UIManager> ui;
    GLTexture2D stencil;
};

} // namespace tq::test
