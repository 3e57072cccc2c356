// Offers arbitrary bytes as a stone path's "stones" element. Refused settings lay nothing out;
// accepted ones lay out at most the stone limit on lanes of several lengths, every stone's
// vertices and every turn between captures within the path.
#include "game/presentation/stone_layout.h"

#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts by itself instead of using assert, so the checks also hold in builds with NDEBUG, and the
// fuzzer records a failure as a crash.
void check(bool holds) {
    if (!holds)
        std::abort();
}

void layOut(const StoneSettings& settings, float length, int32_t hidden) {
    const std::vector<StonePose> stones = layOutStones(settings, length, hidden, 1);
    check(stones.size() <= kMaxStones);
    check(std::isfinite(stoneExtra(settings, length)));
    // Zeroed once and reused for each stone, so the finite check below never reads an
    // uninitialised float.
    std::array<float, kStoneFloats> floats{};
    for (size_t i = 0; i < stones.size(); ++i) {
        check(stones[i].column < settings.textureColumns);
        tq::Matrix4x4 placement;
        tq::Transform pose = stones[i].pose;
        tq::Transform untilted;
        pose.multiply(placement, untilted);
        writeStoneCorners(settings, i, stones.size(), placement, floats);
        writeStoneRows(settings, stones[i].column, StoneRow::Side1, StoneRow::Side2, 1, floats);
        for (float value : floats)
            check(std::isfinite(value));
    }
    const size_t n = stones.size();
    // The captures move from neutral to negative, across zero from negative to positive, and up to
    // a full 1. The flag stays true, stays false, and changes from true to false.
    for (const auto& [last, next] : {std::pair{ShownCapture{0, true}, ShownCapture{-0.5f, true}},
                                     std::pair{ShownCapture{-0.5f, false}, ShownCapture{0.25f, false}},
                                     std::pair{ShownCapture{0.3f, true}, ShownCapture{1, false}}}) {
        // With no stones n is 0 and no index can pass, so an empty path must plan no flips.
        for (const StoneFlip& flip : planStoneFlips(n, last, next, settings.neutralFade))
            check(flip.stone < n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    StoneSettings settings;
    if (!readStoneSettings(doc.RootElement(), "fuzz", settings))
        return 0;
    // The last condition is about the step from one stone to the next. A length of 2 with an
    // interspace of -1.5 still advances by 0.5, while -2 would never advance.
    check(settings.stoneLength > 0 && settings.textureColumns > 0 && settings.stoneLength + settings.interspace > 0);
    // Fifteen layouts for each accepted input, from an empty lane to one long enough to press
    // against the stone limit.
    for (float length : {0.0f, 1.0f, 6.0f, 18.0f, 1e6f})
        for (int32_t hidden : {0, 3, -3})
            layOut(settings, length, hidden);
    return 0;
}
