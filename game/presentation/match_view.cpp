/*
 * Renders a match frame with OpenGL: the scene into an off-screen target, then a resolve and a
 * full-window post-effect, then markers and the interface on top. load must run before render,
 * since it sets the transform state, targets, boards, quad and post-effect material. Each render
 * updates the boards if they have a source, draws the first view if there is one, looks for the
 * sun while none is known, hands its position to the post-effect and ends with the overlay. The
 * passes share GL state and the transform state, so their order matters. A GL context must be
 * current throughout, the destructor included.
 */
#include "game/presentation/match_view.h"

#include "engine/core/assert.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/render/sample_count.h"
#include "engine/render/sampler_settings.h"
#include "engine/render/transform_state.h"
#include "engine/scene/entity.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/scene/visible_view.h"
#include "engine/scene/world_manager.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kPostFxPath = "data/gfx/renderer/postfx.mat";
// The sun's values the post-effect takes, in the order they are copied.
constexpr std::array<tq::NameId, 6> kSunValues = {
    tq::hashString("ScreenHueSatLight"), tq::hashString("overlayPower"), tq::hashString("normalPower"),
    tq::hashString("overlayOpacity"),    tq::hashString("contrastABCD"), tq::hashString("contrastE")};
// Units 1 to 4 come from the sun's material; unit 0 is kept for the resolved scene.
constexpr int32_t kSunTextureUnits = 4;

// The entities by rising depth, those of equal depth in the culling's order: std::stable_sort
// would take a buffer of its own at every frame. A depth that is not a number sorts last.
template <class Depth>
void sortByDepth(const tq::EntityList& from, std::vector<DepthKey>& keys, tq::EntityList& out, Depth depth) {
    keys.clear();
    for (size_t i = 0; i < from.size(); ++i) {
        // A NaN compares false with everything, which would break the strict ordering std::sort
        // requires, so infinity stands in for it. Depths 2, 1, 2 come out as entities 1, 0, 2: the
        // equal ones keep their order.
        const float value = depth(*from[i]);
        keys.push_back({std::isnan(value) ? std::numeric_limits<float>::infinity() : value, static_cast<uint32_t>(i),
                        from[i]});
    }
    std::sort(keys.begin(), keys.end(), [](const DepthKey& a, const DepthKey& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
    });
    out.clear();
    for (const DepthKey& key : keys)
        out.push_back(key.entity);
}

tq::SamplerSettings targetSettings(uint32_t internalFormat) {
    tq::SamplerSettings settings;
    settings.minFilter = GL_LINEAR;
    settings.wrap = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    settings.anisotropy = 16.0f;
    settings.internalFormat = internalFormat;
    return settings;
}

void makeTarget(tq::GLTexture2D& texture, uint32_t width, uint32_t height, uint32_t samples, uint32_t format) {
    texture.clear();
    // A count of 0 or 1 makes an ordinary texture, which is what the resolve target asks for.
    if (samples >= 2)
        texture.createMultisample(width, height, samples, format);
    else
        texture.create(width, height, targetSettings(format));
}

void setCamera(tq::TransformState& state, tq::CameraFrame& camera) {
    tq::Matrix4x4 view;
    camera.world().currentMatrix().rigidInverse(view);
    state.setProjection(camera.projectionMatrix(), false);
    state.setView(view, false);
}

} // namespace

MatchView::MatchView() : sunPositionId_(tq::hashString("sunPosition")) {}

MatchView::~MatchView() {
    if (quadArray_)
        glDeleteVertexArrays(1, &quadArray_);
    if (quadBuffer_)
        glDeleteBuffers(1, &quadBuffer_);
}

void MatchView::setMarkerPass(int side, OverlayPass pass) {
    TQ_ASSERT(side == 1 || side == 2);
    markerPasses_[side - 1] = std::move(pass);
}

void MatchView::load(const MatchViewDef& definition) {
    TQ_ASSERT(definition.transformState && definition.resources);
    transformState_ = definition.transformState;
    resources_ = definition.resources;
    world_ = definition.world;
    applyInitialState();
    screenWidth_ = definition.windowWidth;
    screenHeight_ = definition.windowHeight;
    uint32_t width = screenWidth_;
    uint32_t height = screenHeight_;
    // The height shrinks by the same ratio, so the picture keeps its proportions: a window twice
    // as wide as kLowQualityWidth gets targets of half its height. The screen size keeps the full
    // values, and the post-effect quad stretches the picture back over the window.
    if (definition.quality == SceneQuality::Low && width > kLowQualityWidth) {
        height = static_cast<uint32_t>(static_cast<float>(height) / static_cast<float>(width) *
                                       static_cast<float>(kLowQualityWidth));
        width = kLowQualityWidth;
    }
    resizeTargets(width, height, definition.samples);
    boards_.load(*resources_, *transformState_, definition.strings);
    makeScreenQuad();
    postFxMaterial_ = tq::resourceCast<tq::GLMaterial>(resources_->get(kPostFxPath));
    // Forgetting the sun makes findSun search the new world and copy that sun's values into the
    // material just fetched.
    sun_ = nullptr;
}

void MatchView::applyInitialState() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glClearColor(0, 0, 0, 0);
}

void MatchView::makeScreenQuad() {
    // A second load keeps the quad, so its GL names are not overwritten and leaked.
    if (quadArray_)
        return;
    // Bottom left, bottom right, top left, top right: one triangle strip over the window.
    static constexpr std::array<float, 8> kCorners = {-1, -1, 1, -1, -1, 1, 1, 1};
    glCreateBuffers(1, &quadBuffer_);
    glNamedBufferData(quadBuffer_, sizeof kCorners, kCorners.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &quadArray_);
    glVertexArrayVertexBuffer(quadArray_, 0, quadBuffer_, 0, 2 * sizeof(float));
    glEnableVertexArrayAttrib(quadArray_, 0);
    glVertexArrayAttribFormat(quadArray_, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(quadArray_, 0, 0);
}

// A driver takes fewer samples than the options offer (llvmpipe 4): a target asked for more
// would get no storage and draw nothing, so it takes the most the driver gives.
void MatchView::resizeTargets(uint32_t width, uint32_t height, uint32_t samples) {
    const uint32_t made = tq::clampSampleCount(samples, tq::largestSampleCount());
    // The clamped count is compared, so asking for 8 samples on a driver that gives 4 does not
    // rebuild targets already made with 4.
    if (colourTarget_.glName() != 0 && width == targetWidth() && height == targetHeight() && made == samples_)
        return;
    samples_ = made;
    makeTarget(colourTarget_, width, height, made, GL_RGBA8);
    makeTarget(depthTarget_, width, height, made, GL_DEPTH_COMPONENT24);
    // The framebuffers are emptied and attached again because makeTarget has replaced the textures
    // they refer to.
    sceneFramebuffer_.clear();
    sceneFramebuffer_.attachColor(&colourTarget_, -1);
    sceneFramebuffer_.attach(&depthTarget_, GL_DEPTH_ATTACHMENT, -1);
    // The resolve target has the scene's size, because a multisampled blit needs source and
    // destination rectangles of equal size.
    makeTarget(resolveTexture_, width, height, 0, GL_RGBA8);
    resolveFramebuffer_.clear();
    resolveFramebuffer_.attachColor(&resolveTexture_, -1);
}

bool MatchView::resizeWindow(uint32_t width, uint32_t height) {
    // A minimised window can report a size of zero; the targets and the screen size then stay as
    // they were.
    if (width == 0 || height == 0)
        return false;
    resizeTargets(width, height, samples_);
    screenWidth_ = width;
    screenHeight_ = height;
    return true;
}

void MatchView::render(const std::vector<std::unique_ptr<tq::SceneView>>& views) {
    render(views.empty() ? nullptr : views.front().get());
}

void MatchView::render(tq::VisibleView* view) {
    TQ_ASSERT(transformState_);
    glDepthFunc(GL_LEQUAL);
    // The boards come first because drawing them changes the framebuffer, viewport and matrices,
    // which drawScene then sets for itself.
    if (boardSource_)
        boards_.update(boardSource_());
    if (view) {
        drawScene(*view);
        // Set again in case an entity changed the matrices while drawing; the post-effect and the
        // marker passes follow with these.
        setCameraMatrices(*view);
    }
    findSun();
    placeSun(view);
    resolveAndPostEffect();
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_BLEND);
    drawOverlay();
}

void MatchView::setCameraMatrices(tq::VisibleView& view) {
    // Without a camera the former projection and view stay, and only the model is reset.
    if (tq::CameraFrame* camera = view.camera(true))
        setCamera(*transformState_, *camera);
    transformState_->setModel(tq::kIdentity4x4, true);
    transformState_->bind();
}

void MatchView::drawScene(tq::VisibleView& view) {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer_.glName());
    glViewport(0, 0, static_cast<GLsizei>(targetWidth()), static_cast<GLsizei>(targetHeight()));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    transformState_->block().viewport = {0, 0, static_cast<int32_t>(targetWidth()),
                                         static_cast<int32_t>(targetHeight())};
    setCameraMatrices(view);

    // Farthest (highest z) first.
    sortByDepth(view.opaque, depthKeys_, opaque_, [](tq::EntityInterface& entity) { return -entity.transform().position.z; });
    // With blending off, alpha becomes sample coverage, so soft edges do not depend on what was
    // already drawn behind them.
    glDisable(GL_BLEND);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_DEPTH_TEST);
    for (tq::EntityInterface* entity : opaque_)
        entity->draw(0);

    sortByDepth(view.translucent, depthKeys_, translucent_,
                [](tq::EntityInterface& entity) { return entity.transform().world().position.z; });
    glEnable(GL_BLEND);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Translucent entities are tested against depth but do not write it, so one does not hide
    // another.
    glDepthMask(GL_FALSE);
    for (tq::EntityInterface* entity : translucent_)
        entity->draw(0);
    // Must come back on: glClear obeys the depth mask, so the next depth clears would otherwise do
    // nothing.
    glDepthMask(GL_TRUE);
}

// The sun is looked for until one is found ready; its textures and values reach the post-effect
// once per sun.
void MatchView::findSun() {
    if (sun_ || !world_)
        return;
    found_.clear();
    world_->findItems(tq::hashString("Sun"), found_);
    tq::Entity* candidate = found_.empty() ? nullptr : dynamic_cast<tq::Entity*>(found_.front());
    // A sun that is still loading is passed over and looked for again at the next frame.
    if (!candidate || candidate->state() != tq::ResourceState::Loaded)
        return;
    // Kept even when it has no material, so the search ends here and no values are copied for it.
    sun_ = candidate;
    tq::Renderable* renderable = sun_->renderable();
    tq::GLMaterial* sunMaterial = renderable ? renderable->defaultMaterial() : nullptr;
    if (sunMaterial)
        takeSunValues(*sunMaterial);
}

void MatchView::takeSunValues(tq::GLMaterial& sunMaterial) {
    if (!postFxMaterial_)
        return;
    // A unit the sun's material does not fill is set to null, which replaces the texture of an
    // earlier sun. If two entries name the same unit, the later one wins.
    for (int32_t unit = 1; unit <= kSunTextureUnits; ++unit) {
        tq::GLTexture* texture = nullptr;
        for (const tq::GLMaterial::TextureEntry& entry : sunMaterial.textures())
            if (entry.unit == unit)
                texture = entry.texture;
        postFxMaterial_->setTexture(texture, unit);
    }
    for (tq::NameId id : kSunValues)
        postFxMaterial_->copyProperty(id, sunMaterial);
}

void MatchView::placeSun(tq::VisibleView* view) {
    if (!sun_ || !postFxMaterial_)
        return;
    tq::CameraFrame* camera = view ? view->camera(true) : nullptr;
    tq::OrthoCamera* ortho = camera ? camera->asOrthographic() : nullptr;
    const tq::Vector3& position = sun_->transform().position;
    // The fourth component carries the orthographic zoom: a sun at (3, 4, 5) with zoom 2 gives (3,
    // 4, 5, 2), and without an orthographic camera the last value is 1.
    postFxMaterial_->updateProperty(sunPositionId_,
                                    tq::Vector4{position.x, position.y, position.z, ortho ? ortho->zoom() : 1.0f});
}

// Without a sun (or its material) the window keeps what the overlay draws alone.
void MatchView::resolveAndPostEffect() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFramebuffer_.glName());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_.glName());
    const auto width = static_cast<GLint>(targetWidth());
    const auto height = static_cast<GLint>(targetHeight());
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glBindTextureUnit(0, resolveTexture_.glName());
    glDisable(GL_MULTISAMPLE);
    glViewport(0, 0, static_cast<GLsizei>(screenWidth_), static_cast<GLsizei>(screenHeight_));
    if (!sun_ || !postFxMaterial_) {
        // No quad covers the window this frame: what the last frames left there must not show
        // under the overlay (a panel faded out would stay drawn).
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    postFxMaterial_->bind(tq::MaterialBind::kAll);
    // Bound again in case the material's own bind has put another texture on unit 0.
    glBindTextureUnit(0, resolveTexture_.glName());
    glBindVertexArray(quadArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

void MatchView::drawOverlay() {
    // The markers run first, with the camera matrices still set; the pixel projection below is for
    // the interface.
    if (drawMarkerSide1 && markerPasses_[0])
        markerPasses_[0]();
    if (drawMarkerSide2 && markerPasses_[1])
        markerPasses_[1]();
    // One unit is one pixel, with the origin at the bottom left: in a 1280 by 720 window, (1280,
    // 720) is the top right corner.
    const tq::Matrix4x4 pixels = tq::Matrix4x4::orthographic(0, static_cast<float>(screenWidth_), 0,
                                                             static_cast<float>(screenHeight_), -1, 1);
    transformState_->setProjection(pixels, true);
    transformState_->setView(tq::kIdentity4x4, true);
    glBindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer);
    glClearColor(0, 0, 0, 0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Without the depth test the interface is layered by draw order alone; drawScene turns the
    // test on again.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, static_cast<GLsizei>(screenWidth_), static_cast<GLsizei>(screenHeight_));
    if (interfacePass_)
        interfacePass_();
}
