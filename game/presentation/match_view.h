#pragma once

#include "engine/core/name_id.h"
#include "engine/render/framebuffer.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/scene/culling_result.h"
#include "game/presentation/match_boards.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tq {
class BaseInterface;
class Entity;
class EntityInterface;
class GLMaterial;
class ResourceManager;
class SceneView;
class StringTable;
class TransformState;
class VisibleView;
class WorldManager;
} // namespace tq

// An entity of a frame's list with the depth it is drawn by and its place in the culling's order.
struct DepthKey {
    float depth = 0;
    uint32_t order = 0;
    tq::EntityInterface* entity = nullptr;
};

// Whether the scene is drawn at most 1600 pixels wide and stretched to the window.
enum class SceneQuality : bool { Full, Low };

// What a match view is loaded with: where it finds its resources and the "Sun", the match's
// transform block, and the window and video settings of the moment.
struct MatchViewDef {
    tq::ResourceManager* resources = nullptr;
    tq::TransformState* transformState = nullptr;
    // Searched for the first item named "Sun"; null: no sun, only the overlay reaches the window.
    tq::WorldManager* world = nullptr;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    SceneQuality quality = SceneQuality::Full;
    // Asked for; the targets take the largest count the driver supports that is not above it.
    uint32_t samples = 0;
    // The language the kill and capture messages are drawn in; null: empty messages.
    const tq::StringTable* strings = nullptr;
};

// One frame of a running match on screen: the first scene view's entities drawn into an
// off-screen target (multisampled when asked), copied into a single-sample texture, spread over
// the window by one post-effect pass tinted by the map's "Sun", and the overlay on top (the
// side's target markers, then the interface). Game thread only, with the GL context current.
//
// The overlay's passes are the entry of what draws over the match: a side's marker pass runs
// while the camera's matrices are still in the transform state, the interface pass after the
// transform state holds the window's pixel projection.
class MatchView {
public:
    using OverlayPass = std::function<void()>;
    using BoardSource = std::function<BoardValues()>;
    // The largest width of the scene's targets in low quality.
    static constexpr uint32_t kLowQualityWidth = 1600;

    MatchView();
    MatchView(const MatchView&) = delete;
    MatchView& operator=(const MatchView&) = delete;
    ~MatchView();

    // Once per match: GL state, targets sized for the window (capped in low quality), the
    // full-screen quad and "data/gfx/renderer/postfx.mat". Needs the transform state.
    void load(const MatchViewDef& definition);
    // (Re)creates the scene and resolve targets; nothing when size and sample count are those of
    // the current targets. 0 or 1 sample gives single-sample targets.
    void resizeTargets(uint32_t width, uint32_t height, uint32_t samples);
    // The window's new size: the targets follow it without the low-quality cap. A minimised
    // window (a side of 0) is ignored: the last size stays. False then.
    bool resizeWindow(uint32_t width, uint32_t height);
    // Draws a frame of the first view (none: only the overlay), onto the window's framebuffer.
    void render(const std::vector<std::unique_ptr<tq::SceneView>>& views);
    void render(tq::VisibleView* view);
    // The sun is searched for again from the next frame (a match starts or ends).
    void forgetSun() { sun_ = nullptr; }

    // Side 1's or side 2's marker pass; drawn while that side's marker flag is set.
    void setMarkerPass(int side, OverlayPass pass);
    void setInterfacePass(OverlayPass pass) { interfacePass_ = std::move(pass); }
    // What the boards show, read at the start of every frame; none: the boards stay as they are.
    void setBoardSource(BoardSource source) { boardSource_ = std::move(source); }
    MatchBoards& boards() { return boards_; }

    bool drawMarkerSide1 = true;
    bool drawMarkerSide2 = true;
    // Where the frame ends: the window's framebuffer (0), or a test's target.
    uint32_t windowFramebuffer = 0;

    uint32_t targetWidth() const { return colourTarget_.width(); }
    uint32_t targetHeight() const { return colourTarget_.height(); }
    // The sample count the targets were made with (0 single-sample).
    uint32_t targetSamples() const { return samples_; }
    uint32_t screenWidth() const { return screenWidth_; }
    uint32_t screenHeight() const { return screenHeight_; }
    const tq::GLTexture2D& colourTarget() const { return colourTarget_; }
    const tq::GLTexture2D& resolveTexture() const { return resolveTexture_; }
    tq::GLMaterial* postFxMaterial() const { return postFxMaterial_; }
    tq::Entity* sun() const { return sun_; }

private:
    void applyInitialState();
    void makeScreenQuad();
    void drawScene(tq::VisibleView& view);
    void setCameraMatrices(tq::VisibleView& view);
    void findSun();
    void takeSunValues(tq::GLMaterial& sunMaterial);
    void placeSun(tq::VisibleView* view);
    void resolveAndPostEffect();
    void drawOverlay();

    tq::GLTexture2D colourTarget_;
    tq::GLTexture2D depthTarget_;
    tq::Framebuffer sceneFramebuffer_;
    tq::GLTexture2D resolveTexture_;
    tq::Framebuffer resolveFramebuffer_;
    uint32_t samples_ = 0;
    tq::TransformState* transformState_ = nullptr;
    tq::ResourceManager* resources_ = nullptr;
    tq::WorldManager* world_ = nullptr;
    uint32_t screenWidth_ = 0;
    uint32_t screenHeight_ = 0;
    tq::GLMaterial* postFxMaterial_ = nullptr;
    uint32_t quadBuffer_ = 0;
    uint32_t quadArray_ = 0;
    tq::NameId sunPositionId_;
    tq::Entity* sun_ = nullptr;
    OverlayPass markerPasses_[2];
    OverlayPass interfacePass_;
    MatchBoards boards_;
    BoardSource boardSource_;
    // The frame's sorted lists and their sort keys, kept so that steady frames allocate nothing.
    tq::EntityList opaque_;
    tq::EntityList translucent_;
    std::vector<DepthKey> depthKeys_;
    std::vector<tq::BaseInterface*> found_;
};
