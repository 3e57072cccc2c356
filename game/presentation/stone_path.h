#pragma once

#include "engine/animation/tween_task.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/scene/entity.h"
#include "game/presentation/look_services.h"
#include "game/presentation/board_sound.h"
#include "game/presentation/stone_layout.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The path of flat stones along a lane that shows who holds it ("StonePath"): stones textured
// from an atlas of three rows (neutral, side 1, side 2) and "textures" columns, which turn one
// after another to a side's colour, each with a little wobble and a "Flip" click, as the lane's
// capture changes.
//
//   <stonepath rid="StonePath">
//     <renderable rid="Renderable">...</renderable>     (its default effect draws the stones)
//     <transformstate rid="file://..."/>
//     <stones length="1" aspectratio="0.5" rotation="6" scalex="0.1" scaley="0.1" posy="0.05"
//             interspace="0.2" neutralfade="0.5" textures="4"/>
//     <soundsource rid="SoundSource">...</soundsource>  (follows the path)
//     <soundtable rid="file://...">                      (list "Flip")
//   </stonepath>
// Refused (3, one log line) without a renderable or with "stones" that lay out nothing (see
// readStoneSettings). All stones of a lane are one vertex array drawn in one call; a capture
// change re-uploads only the stones it changed, and, while their tweens run, the stones that
// turn. Game thread only, with the GL context current from reading on.
class StonePath : public tq::Entity {
    TQ_RESOURCE_CLASS(StonePath)

public:
    // One stone: where it lies, its wobble on top of that, what it shows of its "to" row.
    struct Stone {
        tq::Transform pose;
        tq::Transform tilt;
        float blend = 1;
        uint32_t column = 0;
        tq::TweenTask<tq::Transform> tiltTween;
        tq::TweenTask<float> blendTween;
        // Its vertices changed since the last upload.
        bool changed = false;
        // Turning: rewritten and uploaded at every draw until its tweens have ended.
        bool animating = false;
    };

    // Seconds between two stones' turns, a stone's blend and half its wobble.
    static constexpr float kFlipDelay = 0.1f;
    static constexpr float kBlendSeconds = 0.4f;
    static constexpr float kWobbleSeconds = 0.1f;
    static constexpr float kWobbleRadians = 0.1308997f;

    StonePath() = default;
    // Stops the sound; the tweens leave their manager.
    ~StonePath() override;

    // The tweens, generator and gain the path runs on; before reading.
    void bind(const LookServices& services) { services_ = services; }
    // Empties the stones and the vertex array.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Lays the stones out along a lane of that length (hidden: see layOutStones), all neutral,
    // from a layout of the scenery's seed; the capture shown is 0 and neutral again.
    void build(float length, int32_t hidden);
    // Shows the capture: -1 (side 1) to 1 (side 2), dimmed when neutral. The stones that change
    // sides turn in order, 0.1 s apart, each with a click. The same stone count on the same side
    // changes nothing.
    void setCapture(float fraction, bool neutral);
    // Refreshes the stones that move, then draws them in one call.
    void draw(tq::RenderEffectKey key) override;
    // Rewrites the moving stones and uploads every changed stone, adjacent ones together; what
    // the draw does first.
    void refreshVertices();
    void setMuted(bool muted);

    size_t stoneCount() const { return count_; }
    const Stone& stone(size_t i) const { return stones_[i]; }
    const StoneSettings& settings() const { return settings_; }
    ShownCapture shown() const { return shown_; }
    // Set by a turn; cleared by a draw once no stone moves.
    bool verticesDirty() const { return verticesDirty_; }
    // The vertex floats as last written, and the bytes the draws have uploaded since the build.
    const std::vector<float>& vertices() const { return vertices_; }
    uint64_t uploadedBytes() const { return uploadedBytes_; }
    tq::GLVertexArray& vertexArray() { return vertexArray_; }
    BoardSound& sound() { return sound_; }

private:
    std::span<float, kStoneFloats> floatsOf(size_t i) {
        return std::span<float, kStoneFloats>(vertices_.data() + i * kStoneFloats, kStoneFloats);
    }
    void writeCorners(size_t i);
    void flip(const std::vector<StoneFlip>& flips);
    void flip(Stone& stone, const StoneFlip& turn, float delay);
    void startClicks(size_t count);
    void upload(size_t first, size_t count);
    bool moving(const Stone& stone) const;

    LookServices services_;
    StoneSettings settings_;
    std::unique_ptr<Stone[]> stones_;
    size_t count_ = 0;
    std::vector<float> vertices_;
    tq::GLVertexArray vertexArray_;
    BoardSound sound_;
    tq::TweenTask<int> clickTween_;
    ShownCapture shown_;
    bool verticesDirty_ = false;
    uint64_t uploadedBytes_ = 0;
};
