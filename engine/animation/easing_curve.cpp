/*
 * Finds easing curves by name for tweens in a table that the first lookup builds. Each curve is a
 * plain float function; family pairs it at compile time with three derived ones, and buildTable
 * stores the four under the bare name and the prefixes "i", "r" and "ri". getEasingCurve searches
 * that table and falls back to linear. No curve clamps its argument, so t is expected within 0 to
 * 1.
 */
#include "engine/animation/easing_curve.h"
#include "engine/core/log.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace tq {
namespace {

using EasingFunction = float (*)(float);

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

float square(float x) { return x * x; }
float cube(float x) { return x * x * x; }
float fourth(float x) { return square(square(x)); }
float fifth(float x) { return fourth(x) * x; }

float linear(float t) { return t; }
float flatOne(float) { return 1.0f; }

float quadraticIn(float t) { return square(t); }
float quadraticOut(float t) { return -t * (t - 2.0f); }
// The second half is the first half's parabola turned upside down, and the two meet at 0.5. For t
// = 0.75, u is 1.5 and the result is -(0.5 * -1.5 - 1) / 2 = 0.875.
float quadraticInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return square(u) / 2.0f;
    return -((u - 1.0f) * (u - 3.0f) - 1.0f) / 2.0f;
}

float cubicIn(float t) { return cube(t); }
float cubicOut(float t) { return cube(t - 1.0f) + 1.0f; }
float cubicInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return cube(u) / 2.0f;
    return cube(u - 2.0f) / 2.0f + 1.0f;
}

float quarticIn(float t) { return fourth(t); }
// An even power loses the sign of t - 1, so it is subtracted from 1, where the odd powers of
// cubicOut and quinticOut are added.
float quarticOut(float t) { return -(fourth(t - 1.0f) - 1.0f); }
float quarticInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return fourth(u) / 2.0f;
    return -(fourth(u - 2.0f) - 2.0f) / 2.0f;
}

float quinticIn(float t) { return fifth(t); }
float quinticOut(float t) { return fifth(t - 1.0f) + 1.0f; }
float quinticInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return fifth(u) / 2.0f;
    return fifth(u - 2.0f) / 2.0f + 1.0f;
}

float sinusIn(float t) { return 1.0f - std::cos(t * kHalfPi); }
float sinusOut(float t) { return std::sin(t * kHalfPi); }
float sinusInOut(float t) { return 0.5f - 0.5f * std::cos(t * kPi); }

// Starts at 2^-10, about 0.001, not at exactly 0, and reaches 1 at t = 1. expOut mirrors this and
// ends about 0.001 below 1.
float expIn(float t) { return std::exp2(10.0f * (t - 1.0f)); }
float expOut(float t) { return 1.0f - std::exp2(-10.0f * t); }
float expInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * std::exp2(10.0f * (u - 1.0f));
    return 0.5f * (2.0f - std::exp2(-10.0f * (u - 1.0f)));
}

// Past t = 1 the root's argument is negative and the result is not a number, whereas the
// polynomial curves simply run on.
float circIn(float t) { return 1.0f - std::sqrt(1.0f - square(t)); }
float circOut(float t) { return std::sqrt(1.0f - square(t - 1.0f)); }
float circInOut(float t) {
    const float u = 2.0f * t;
    if (u < 1.0f)
        return 0.5f * (1.0f - std::sqrt(1.0f - square(u)));
    return 0.5f * (std::sqrt(1.0f - square(u - 2.0f)) + 1.0f);
}

float bounceOut(float t) {
    // 2.75 squared, which makes the parabolas join: at t = 1 / 2.75 the first gives 1 and the
    // second 0.25 + 0.75 = 1.
    constexpr float k = 7.5625f;
    if (t < 1.0f / 2.75f)
        return k * square(t);
    if (t < 2.0f / 2.75f)
        return k * square(t - 1.5f / 2.75f) + 0.75f;
    if (t < 2.5f / 2.75f)
        return k * square(t - 2.25f / 2.75f) + 0.9375f;
    return k * square(t - 2.625f / 2.75f) + 0.984375f;
}
float bounceIn(float t) { return 1.0f - bounceOut(1.0f - t); }
// Each half fits a whole bounce into half the time and height, the first one mirrored. Both meet
// at 0.5, as bounceOut(0) is 0.
float bounceInOut(float t) {
    if (t < 0.5f)
        return 0.5f * (1.0f - bounceOut(1.0f - 2.0f * t));
    return 0.5f * (1.0f + bounceOut(2.0f * t - 1.0f));
}

// In this and the following polynomials the coefficients add up to 1 and there is no constant
// term, which pins the ends to 0 and 1; an edit must keep both. Between the ends the curve leaves
// that range: t = 0.5 gives 0.5 - 0.75 = -0.25.
float cubicElasticIn(float t) { return 4.0f * cube(t) - 3.0f * square(t); }
// This is 1 - cubicElasticIn(1 - t) multiplied out, so it overshoots where that one dips: 1.25 at
// t = 0.5.
float cubicElasticOut(float t) { return 4.0f * cube(t) - 9.0f * square(t) + 6.0f * t; }
float quarticElasticIn(float t) { return 2.0f * fourth(t) + 2.0f * cube(t) - 3.0f * square(t); }
float quarticElasticOut(float t) {
    return -2.0f * fourth(t) + 10.0f * cube(t) - 15.0f * square(t) + 8.0f * t;
}
float elasticSoftIn(float t) {
    return 33.0f * fifth(t) - 59.0f * fourth(t) + 32.0f * cube(t) - 5.0f * square(t);
}
float elasticSoftOut(float t) {
    return 33.0f * fifth(t) - 106.0f * fourth(t) + 126.0f * cube(t) - 67.0f * square(t) + 15.0f * t;
}
float elasticHardIn(float t) {
    return 56.0f * fifth(t) - 105.0f * fourth(t) + 60.0f * cube(t) - 10.0f * square(t);
}
float elasticHardOut(float t) {
    return 56.0f * fifth(t) - 175.0f * fourth(t) + 200.0f * cube(t) - 100.0f * square(t) + 20.0f * t;
}

// The prefixed families, still plain functions so a looked-up curve costs one indirect call.
template <EasingFunction F>
float inverted(float t) { return 1.0f - F(t); }

// Plays F forward, then backward, so the curve ends where it began: t = 0.75 evaluates F(0.5).
template <EasingFunction F>
float reflected(float t) { return t < 0.5f ? F(2.0f * t) : F(1.0f - 2.0f * (t - 0.5f)); }

// Also goes out and back, but returns along 1 - F. With quadraticIn, t = 0.9 gives 1 - 0.64 =
// 0.36, where reflected gives 0.04.
template <EasingFunction F>
float reflectedInverted(float t) { return t < 0.5f ? F(2.0f * t) : 1.0f - F(2.0f * (t - 0.5f)); }

struct CurveFamily {
    const char* name;
    EasingFunction base;
    EasingFunction inverse;
    EasingFunction reflection;
    EasingFunction reflectedInverse;
};

template <EasingFunction F>
constexpr CurveFamily family(const char* name) {
    return {name, F, inverted<F>, reflected<F>, reflectedInverted<F>};
}

// A curve added here gets its prefixed names too. On a clash emplace keeps the earlier entry, so a
// new name must not equal a prefixed one.
constexpr CurveFamily kFamilies[] = {
    family<linear>("linear"),
    family<quadraticIn>("quadraticIn"),
    family<quadraticOut>("quadraticOut"),
    family<quadraticInOut>("quadraticInOut"),
    family<cubicIn>("cubicIn"),
    family<cubicOut>("cubicOut"),
    family<cubicInOut>("cubicInOut"),
    family<quarticIn>("quarticIn"),
    family<quarticOut>("quarticOut"),
    family<quarticInOut>("quarticInOut"),
    family<quinticIn>("quinticIn"),
    family<quinticOut>("quinticOut"),
    family<quinticInOut>("quinticInOut"),
    family<sinusIn>("sinusIn"),
    family<sinusOut>("sinusOut"),
    family<sinusInOut>("sinusInOut"),
    family<expIn>("expIn"),
    family<expOut>("expOut"),
    family<expInOut>("expInOut"),
    family<circIn>("circIn"),
    family<circOut>("circOut"),
    family<circInOut>("circInOut"),
    family<bounceOut>("bounceOut"),
    family<bounceIn>("bounceIn"),
    family<bounceInOut>("bounceInOut"),
    family<cubicElasticIn>("cubicElasticIn"),
    family<cubicElasticOut>("cubicElasticOut"),
    family<quarticElasticIn>("quarticElasticIn"),
    family<quarticElasticOut>("quarticElasticOut"),
    family<elasticSoftIn>("elasticSoftIn"),
    family<elasticSoftOut>("elasticSoftOut"),
    family<elasticHardIn>("elasticHardIn"),
    family<elasticHardOut>("elasticHardOut"),
};

// Lets lookups by string_view find std::string keys without building a string.
struct NameHash {
    using is_transparent = void;
    // Stored std::string keys convert to string_view here, so a key and a view with the same text
    // hash alike, as the transparent lookup requires.
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using EasingTable = std::unordered_map<std::string, EasingFunction, NameHash, std::equal_to<>>;

EasingTable buildTable() {
    EasingTable table;
    table.emplace("flatone", flatOne);
    for (const CurveFamily& f : kFamilies) {
        const std::string name = f.name;
        table.emplace(name, f.base);
        table.emplace("i" + name, f.inverse);
        table.emplace("r" + name, f.reflection);
        table.emplace("ri" + name, f.reflectedInverse);
    }
    return table;
}

// Built once by the first caller; every other thread waits for it, and nothing writes it later.
const EasingTable& easingTable() {
    static const EasingTable table = buildTable();
    return table;
}

} // namespace

EasingCurve getEasingCurve(std::string_view name) {
    const EasingTable& table = easingTable();
    const auto found = table.find(name);
    if (found != table.end())
        return found->second;
    // A string_view need not end in a zero byte, so its length is passed as the precision, which
    // has to be an int.
    logLine("Unknown easing curve \"%.*s\", using linear", static_cast<int>(name.size()), name.data());
    return linear;
}

} // namespace tq
