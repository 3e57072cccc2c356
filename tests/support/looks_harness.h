#pragma once

#include "engine/core/task_worker.h"
#include "engine/scene/particle_system.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/ui_manager.h"
#include "game/presentation/game_presentation.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/match_harness.h"

#include <cstdint>
#include <vector>

namespace tq {
class SceneViewManager;
class StringTable;
class TransformState;
}

namespace tq::test {

// The match harness in looks mode: the game's presentation installed in the match, with the GL
// context current on the calling thread (a GL test's), the particle systems registered in the
// harness's resources and stepped after the collision pass, and a sound manager on a loopback
// device whose mix the test reads. Volumes at 1 unless a test changes them. The presentation's
// generator has a seed of its own, apart from the match's.
// As in the game, the presentation reads the HUD (the sides' skill bars and target markers)
// through the harness's resources, the bars join the harness's interface at the begin and show
// for the sides a person plays, and a match shown in a window draws the interface over it.
//
// As the game, the harness puts the English string table in place (its run-time tokens seeded),
// so that the interface's texts show words rather than their tokens; the previous table comes
// back at its end.
//
// Looks use process-wide state (the current OpenAL context and sound manager, the current string
// table): one looks harness at a time.
class LooksHarness : private FrameLooks {
public:
    static constexpr uint32_t kLooksSeed = 7;
    // The loopback device's rate: a frame of the match is 400 of its frames.
    static constexpr uint32_t kAudioRate = 24000;
    static constexpr size_t kAudioPerFrame = kAudioRate / 60;

    // Tests that draw no particles may spare the systems their buffers, the slowest part of a
    // start under the software renderer.
    // With view settings the match is shown in a window whose scene view goes to `sceneViews`.
    explicit LooksHarness(ParticleGpu particleGpu = ParticleGpu::Create, const MatchViewWindow::Settings& view = {},
                          SceneViewManager* sceneViews = nullptr);
    ~LooksHarness() override;
    LooksHarness(const LooksHarness&) = delete;
    LooksHarness& operator=(const LooksHarness&) = delete;

    // The camera of the transform state the looks draw with: the world rectangle centred on
    // (x, y), `high` units high and as wide as the viewport's shape makes it.
    void lookAt(float x, float y, float high, uint32_t width, uint32_t height);
    // The plain pass: the shown visuals played to the match time and drawn into the bound
    // framebuffer.
    void drawVisuals();
    // The same pass for the units' looks and the visuals effects hang on them.
    void drawUnits();
    // The board's pass (paths, banners, markers, towers, flags, effects' rows and ground) played
    // to the match time and drawn into the bound framebuffer, farthest first.
    void drawBoard();
    // The interface (the shown skill bars) drawn into the bound framebuffer at 16:9, as the
    // window's overlay draws it.
    void drawInterface();

    // The loopback device's mix, a frame's share rendered after each frame's sounds (left and
    // right interleaved): the device plays in step with the match.
    std::vector<float> mix;
    float effectsVolume = 1;
    float masterVolume = 1;
    LoopbackAudio audio{kAudioRate};
    SoundManager sounds;
    TaskWorker pool;
    ParticleSystemPair particles;
    UIManager ui;
    GamePresentation presentation;
    MatchHarness harness;

private:
    void afterCollisions(float dt) override;
    void afterUpdate() override;
    TransformState* transforms();
    void registerRecipes();
    void setUpInterface();
    void setUpStrings();

    SoundManager* previousSounds_;
    StringTable* previousStrings_ = nullptr;
};

} // namespace tq::test
