/*
 * Holds the stones of one lane in a single vertex buffer and animates them when the capture shown
 * changes. After readXml has loaded the settings, build lays the stones out, and setCapture writes
 * new rows and launches tweens on each turning stone's tilt and blend. draw copies the tweened
 * values into vertices_ and uploads the stones that changed. stones_, vertices_ and the GL buffer
 * share one stone index. Tweens write through pointers into stones_, so that array must not be
 * replaced under a running tween.
 */
#include "game/presentation/stone_path.h"

#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/renderable.h"
#include "game/presentation/scenery_seed.h"

#include <epoxy/gl.h>

#include <tinyxml2.h>

#include <algorithm>
#include <array>

TQ_REGISTER_RESOURCE(StonePath);

namespace {

tq::Transform tiltOf(float radians) {
    tq::Transform tilt;
    tilt.rotation = tq::Quaternion::fromAxisAngle(radians, {0, 0, 1}, false);
    return tilt;
}

} // namespace

StonePath::~StonePath() { sound_.stop(); }

void StonePath::clear() {
    stones_.reset();
    count_ = 0;
    vertices_.clear();
    vertexArray_.clear();
    Entity::clear();
}

tq::ResourceState StonePath::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (Entity::readXml(element, manager) != tq::ResourceState::Loaded || !renderable()) {
        tq::logLine("Stone path %s refused: no renderable", tq::escapeForLog(getPath()).c_str());
        return tq::ResourceState::Refused;
    }
    if (!readStoneSettings(element->FirstChildElement("stones"), getPath(), settings_))
        return tq::ResourceState::Refused;
    // Handed over by address: build later refills this same object, so the renderable needs no new
    // pointer.
    renderable()->setDefaultVertexArray(&vertexArray_);
    sound_.read(*element, *manager, *this, &transform());
    return tq::ResourceState::Loaded;
}

void StonePath::build(float length, int32_t hidden) {
    std::vector<StonePose> laid = layOutStones(settings_, length, hidden, scenerySeed());
    count_ = laid.size();
    stones_ = std::make_unique<Stone[]>(count_);
    vertices_.assign(count_ * kStoneFloats, 0.0f);
    for (size_t i = 0; i < count_; ++i) {
        stones_[i].pose = laid[i].pose;
        stones_[i].column = laid[i].column;
        writeCorners(i);
        // Both rows are neutral, so the blend of 1 has no visible effect until a capture arrives.
        writeStoneRows(settings_, laid[i].column, StoneRow::Neutral, StoneRow::Neutral, 1, floatsOf(i));
    }
    vertexArray_.clear();
    uploadedBytes_ = 0;
    verticesDirty_ = false;
    // A path without stones gets no buffer, which is why upload checks for an empty buffer list.
    if (count_ > 0) {
        const uint32_t buffer =
            vertexArray_.addFloatBuffer(vertices_.data(), vertices_.size(), kStoneVertexFloats, GL_STREAM_DRAW);
        // Attribute 0 is x and y; attribute 1 is the four floats from offset 2: u, the two v
        // values and the blend. This has to match what writeStoneCorners and writeStoneRows store.
        vertexArray_.addAttribute(buffer, 0, 2, 0);
        vertexArray_.addAttribute(buffer, 1, 4, 2);
    }
    // Matches the all-neutral rows just written. A capture set before build is forgotten and has
    // to be set again.
    shown_ = {};
}

void StonePath::writeCorners(size_t i) {
    Stone& stone = stones_[i];
    tq::Matrix4x4 placed;
    // The tilt is combined into a separate matrix and the laid-out pose stays as it was, so an
    // identity tilt puts the stone back exactly.
    stone.pose.multiply(placed, stone.tilt);
    writeStoneCorners(settings_, i, count_, placed, floatsOf(i));
}

void StonePath::setCapture(float fraction, bool neutral) {
    const ShownCapture next{fraction, neutral};
    if (count_ == 0 || !changesStones(count_, shown_, next))
        return;
    const float blend = neutral ? settings_.neutralFade : 1;
    for (size_t i = 0; i < count_; ++i) {
        Stone& stone = stones_[i];
        const std::span<float, kStoneFloats> floats = floatsOf(i);
        // The rows and blend are the same in all six vertices: the first one's tell a change.
        const std::array<float, 4> before{floats[2], floats[3], floats[4], floats[5]};
        writeStoneRows(settings_, stone.column, fromRowAt(i, count_, shown_, next), rowAt(i, count_, fraction), blend,
                       floats);
        stone.blend = blend;
        // Keeps a change that an earlier call left waiting, since several captures may arrive
        // between two draws.
        stone.changed = stone.changed || before != std::array<float, 4>{floats[2], floats[3], floats[4], floats[5]};
    }
    // Planned before shown_ moves on, because the plan compares the old capture with the new. It
    // also has to follow the loop above, which sets each blend to its end value; flip then puts
    // the turning stones back to their start.
    flip(planStoneFlips(count_, shown_, next, settings_.neutralFade));
    shown_ = next;
}

void StonePath::flip(const std::vector<StoneFlip>& flips) {
    verticesDirty_ = true;
    float delay = 0;
    for (const StoneFlip& turn : flips) {
        flip(stones_[turn.stone], turn, delay);
        // Stones start one after another: the third waits for two kFlipDelay.
        delay += kFlipDelay;
    }
    if (!flips.empty())
        startClicks(flips.size());
}

// The wobble swings from one tilt to the other and back, then rests untilted.
void StonePath::flip(Stone& stone, const StoneFlip& turn, float delay) {
    // Set now and not left to the tween, so the stone shows its starting blend while the delay
    // runs.
    stone.blend = turn.from;
    stone.animating = true;
    tq::Transform* tilt = &stone.tilt;
    tq::launchTween<tq::Transform>(
        services_.tweens, stone.tiltTween,
        {.onUpdate = [tilt](const tq::Transform& value, float) { *tilt = value; },
         .from = tiltOf(-kWobbleRadians),
         .to = tiltOf(kWobbleRadians),
         .duration = kWobbleSeconds,
         .loopLimit = 2,
         .loopMode = tq::LoopMode::PingPong,
         .onFinish = [tilt](float, bool finished) {
             // A tween that ends without finishing leaves the tilt as it is.
             if (finished)
                 *tilt = tq::Transform();
         },
         .delay = delay,
         .channel = services_.channel});
    tq::launchTween<float>(services_.tweens, stone.blendTween,
                           {.target = &stone.blend,
                            .from = turn.from,
                            .to = turn.to,
                            .duration = kBlendSeconds,
                            .delay = delay,
                            .channel = services_.channel});
}

// One click a stone, a click's length apart (at most the stones' own spacing).
void StonePath::startClicks(size_t count) {
    if (!services_.looks)
        return;
    // A click longer than kFlipDelay is capped to it, so the clicks keep pace with the stones. A
    // length of 0 starts no clicks.
    const float step = std::min(sound_.prepare("Flip", *services_.looks), kFlipDelay);
    if (!(step > 0))
        return;
    // The tweened number goes nowhere: the tween serves as a timer of `count` loops, each one step
    // long.
    tq::launchTween<int>(services_.tweens, clickTween_,
                         {.from = 0,
                          .to = 1,
                          .duration = step,
                          .loopLimit = static_cast<float>(count),
                          .loopMode = tq::LoopMode::Repeat,
                          .onFinish = [this](float, bool) { sound_.play("Flip", *services_.looks); },
                          .channel = services_.channel});
}

void StonePath::setMuted(bool muted) {
    if (services_.looks)
        sound_.setMuted(muted, *services_.looks);
}

// A tween counts as running for as long as its handle has a manager.
bool StonePath::moving(const Stone& stone) const {
    return stone.tiltTween.getManager() != nullptr || stone.blendTween.getManager() != nullptr;
}

void StonePath::draw(tq::RenderEffectKey key) {
    if (count_ == 0)
        return;
    // Has to come before the entity draws, so that the buffer already holds this frame's corners
    // and blends. It uploads through GL, so the context must be current.
    refreshVertices();
    Entity::draw(key);
}

void StonePath::refreshVertices() {
    bool stillMoving = false;
    size_t runStart = 0;
    size_t runLength = 0;
    for (size_t i = 0; i < count_; ++i) {
        Stone& stone = stones_[i];
        // A stone whose tweens just ended is written once more, at rest.
        const bool moves = stone.animating;
        if (moves) {
            writeCorners(i);
            writeStoneBlend(stone.blend, floatsOf(i));
            stone.animating = moving(stone);
            stillMoving = stillMoving || stone.animating;
        }
        // Neighbouring stones are gathered into one upload: if 2, 3, 4 and 7 changed, the calls
        // are upload(2, 3) and upload(7, 1).
        if (moves || stone.changed) {
            stone.changed = false;
            if (runLength == 0)
                runStart = i;
            ++runLength;
            continue;
        }
        // An unchanged stone closes the run. Without an open run the length is 0 and upload
        // returns at once.
        upload(runStart, runLength);
        runLength = 0;
    }
    // A run that reaches the last stone has no unchanged stone after it to close it.
    upload(runStart, runLength);
    verticesDirty_ = stillMoving;
}

void StonePath::upload(size_t first, size_t count) {
    if (count == 0 || vertexArray_.vertexBuffers().empty())
        return;
    const size_t bytes = count * kStoneFloats * sizeof(float);
    // The GL offset is in bytes, the vertices_ offset in floats: stone 2 starts at float 72, byte
    // 288 with 4-byte floats. The named call leaves the bound buffer alone.
    glNamedBufferSubData(vertexArray_.vertexBuffers().front().name,
                         static_cast<GLintptr>(first * kStoneFloats * sizeof(float)), static_cast<GLsizeiptr>(bytes),
                         vertices_.data() + first * kStoneFloats);
    uploadedBytes_ += bytes;
}
