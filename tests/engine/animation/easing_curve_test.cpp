/*
 * Compares the named easing curves with formulas written separately in double precision. A list of
 * base formulas is expanded into the derived forms that carry a prefix, and the lookup by name is
 * then sampled against each entry. Further tests pin single values, the linear fallback with its
 * log line, and lookups from several threads. A curve added to the engine's table needs a base
 * formula here and a new total in the name count.
 */
#include "engine/animation/easing_curve.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Formula = std::function<double(double)>;

struct NamedFormula {
    std::string name;
    Formula f;
};

// Four parabolas with the same steepness, where k = 2.75 * 2.75. The first reaches k / 2.75^2 = 1
// at its end; the others dip to 0.75, 0.9375 and 0.984375 at the middle of their spans. At t = 1
// the last gives k * (0.125 / 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1.
double bounceOut(double t) {
    const double k = 7.5625;
    if (t < 1 / 2.75)
        return k * t * t;
    if (t < 2 / 2.75)
        return k * std::pow(t - 1.5 / 2.75, 2) + 0.75;
    if (t < 2.5 / 2.75)
        return k * std::pow(t - 2.25 / 2.75, 2) + 0.9375;
    return k * std::pow(t - 2.625 / 2.75, 2) + 0.984375;
}

// An InOut curve: the first formula below u = 2t = 1, the second from there on.
Formula inOut(Formula first, Formula second) {
    // Both formulas receive u and not t: the first sees 0 up to 1, the second 1 to 2. For
    // quadraticInOut, t = 0.75 gives u = 1.5 and -((0.5 * -1.5) - 1) / 2 = 0.875. The formulas are
    // captured by value, so the result does not depend on the arguments' lifetime.
    return [=](double t) { return 2 * t < 1 ? first(2 * t) : second(2 * t); };
}

// The base curves in closed form, written apart from the engine's code.
std::vector<NamedFormula> baseFormulas() {
    using std::pow;
    // Fifteen digits are far finer than the 2e-5 tolerance of the comparison.
    const double pi = 3.14159265358979;
    return {
        {"linear", [](double t) { return t; }},
        {"quadraticIn", [](double t) { return t * t; }},
        {"quadraticOut", [](double t) { return -t * (t - 2); }},
        {"quadraticInOut", inOut([](double u) { return u * u / 2; },
                                 [](double u) { return -((u - 1) * (u - 3) - 1) / 2; })},
        {"cubicIn", [](double t) { return pow(t, 3); }},
        {"cubicOut", [](double t) { return pow(t - 1, 3) + 1; }},
        {"cubicInOut", inOut([](double u) { return pow(u, 3) / 2; },
                             [](double u) { return pow(u - 2, 3) / 2 + 1; })},
        {"quarticIn", [](double t) { return pow(t, 4); }},
        {"quarticOut", [](double t) { return -(pow(t - 1, 4) - 1); }},
        {"quarticInOut", inOut([](double u) { return pow(u, 4) / 2; },
                               [](double u) { return -(pow(u - 2, 4) - 2) / 2; })},
        {"quinticIn", [](double t) { return pow(t, 5); }},
        {"quinticOut", [](double t) { return pow(t - 1, 5) + 1; }},
        {"quinticInOut", inOut([](double u) { return pow(u, 5) / 2; },
                               [](double u) { return pow(u - 2, 5) / 2 + 1; })},
        {"sinusIn", [=](double t) { return 1 - std::cos(t * pi / 2); }},
        {"sinusOut", [=](double t) { return std::sin(t * pi / 2); }},
        {"sinusInOut", [=](double t) { return 0.5 - 0.5 * std::cos(t * pi); }},
        {"expIn", [](double t) { return pow(2, 10 * (t - 1)); }},
        {"expOut", [](double t) { return 1 - pow(2, -10 * t); }},
        {"expInOut", inOut([](double u) { return 0.5 * pow(2, 10 * (u - 1)); },
                           [](double u) { return 0.5 * (2 - pow(2, -10 * (u - 1))); })},
        {"circIn", [](double t) { return 1 - std::sqrt(1 - t * t); }},
        {"circOut", [](double t) { return std::sqrt(1 - pow(t - 1, 2)); }},
        {"circInOut", inOut([](double u) { return 0.5 * (1 - std::sqrt(1 - u * u)); },
                            [](double u) { return 0.5 * (std::sqrt(1 - pow(u - 2, 2)) + 1); })},
        {"bounceOut", bounceOut},
        {"bounceIn", [](double t) { return 1 - bounceOut(1 - t); }},
        {"bounceInOut", [](double t) {
             // Each half runs a whole bounce at half height, the first one mirrored. At t = 0.25
             // bounceOut(0.5) is 0.765625, which gives 0.5 * (1 - 0.765625) = 0.1171875.
             return t < 0.5 ? 0.5 * (1 - bounceOut(1 - 2 * t)) : 0.5 * (1 + bounceOut(2 * t - 1));
         }},
        {"cubicElasticIn", [](double t) { return 4 * pow(t, 3) - 3 * t * t; }},
        {"cubicElasticOut", [](double t) { return 4 * pow(t, 3) - 9 * t * t + 6 * t; }},
        {"quarticElasticIn", [](double t) { return 2 * pow(t, 4) + 2 * pow(t, 3) - 3 * t * t; }},
        {"quarticElasticOut",
         [](double t) { return -2 * pow(t, 4) + 10 * pow(t, 3) - 15 * t * t + 8 * t; }},
        {"elasticSoftIn",
         [](double t) { return 33 * pow(t, 5) - 59 * pow(t, 4) + 32 * pow(t, 3) - 5 * t * t; }},
        {"elasticSoftOut", [](double t) {
             // The coefficients sum to 33 - 106 + 126 - 67 + 15 = 1, so the curve ends at 1; the
             // missing constant term makes it start at 0.
             return 33 * pow(t, 5) - 106 * pow(t, 4) + 126 * pow(t, 3) - 67 * t * t + 15 * t;
         }},
        {"elasticHardIn",
         [](double t) { return 56 * pow(t, 5) - 105 * pow(t, 4) + 60 * pow(t, 3) - 10 * t * t; }},
        {"elasticHardOut", [](double t) {
             // Here too the coefficients sum to 1: 56 - 175 + 200 - 100 + 20. A changed
             // coefficient that breaks the sum moves the end of the curve.
             return 56 * pow(t, 5) - 175 * pow(t, 4) + 200 * pow(t, 3) - 100 * t * t + 20 * t;
         }},
    };
}

// All named curves: "flatone", the base curves and their "i", "r" and "ri" forms.
std::vector<NamedFormula> allFormulas() {
    // The constant curve stands outside the base list because it has no prefixed forms; "iflatone"
    // counts as an unknown name in a test below.
    std::vector<NamedFormula> all{{"flatone", [](double) { return 1.0; }}};
    for (const NamedFormula& base : baseFormulas()) {
        // The lambdas below copy this function, so they stay valid after the temporary list of
        // base formulas is gone.
        const Formula f = base.f;
        all.push_back(base);
        all.push_back({"i" + base.name, [=](double t) { return 1 - f(t); }});
        // Runs the curve forward in the first half and backward in the second. For quadraticIn, t
        // = 0.75 gives f(0.5) = 0.25, and t = 1 is back at f(0) = 0.
        all.push_back({"r" + base.name, [=](double t) { return t < 0.5 ? f(2 * t) : f(2 - 2 * t); }});
        // The second half starts the curve again but turned upside down. For quadraticIn, t = 0.75
        // gives 1 - f(0.5) = 0.75, where the "r" form gives 0.25.
        all.push_back({"ri" + base.name,
                       [=](double t) { return t < 0.5 ? f(2 * t) : 1 - f(2 * (t - 0.5)); }});
    }
    return all;
}

TEST(EasingCurveTest, EveryNamedCurveFollowsItsClosedForm) {
    const std::vector<NamedFormula> formulas = allFormulas();
    std::set<std::string> names;
    for (const NamedFormula& named : formulas)
        names.insert(named.name);
    // One constant curve plus 33 base curves in four forms each: 1 + 33 * 4 = 133. The set drops
    // duplicates, so two entries with the same name would lower the count.
    EXPECT_EQ(names.size(), 133u);

    // Sample points keep clear of the bounce breakpoints, where float and double may disagree.
    const float samples[] = {0.0f, 0.1f, 0.25f, 0.3f, 0.45f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f};
    // Has to exist before the first lookup, because a name missing from the engine falls back to
    // linear and shows up as a log line.
    tq::test::LogCapture capture;
    for (const NamedFormula& named : formulas) {
        const tq::EasingCurve curve = tq::getEasingCurve(named.name);
        ASSERT_TRUE(curve) << named.name;
        for (const float t : samples)
            EXPECT_NEAR(curve(t), named.f(t), 2e-5) << named.name << " at " << t;
    }
    // Every name was found: no fallback was announced.
    EXPECT_EQ(capture.take(), "");
}

TEST(EasingCurveTest, SingleFloatValues) {
    struct Case {
        const char* name;
        float t;
        float expected;
    };
    // The expected values are worked out by hand, apart from the formulas above. For example
    // "riquadraticIn" at 0.75 is 1 - 0.5 * 0.5 = 0.75, and "rlinear" at 1 is back at 0.
    const Case cases[] = {
        {"linear", 0.25f, 0.25f},
        {"flatone", 0.0f, 1.0f},
        {"flatone", 0.5f, 1.0f},
        {"quadraticInOut", 0.25f, 0.125f},
        {"quadraticInOut", 0.75f, 0.875f},
        {"bounceOut", 0.5f, 7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f},
        {"rlinear", 0.5f, 1.0f},
        {"rlinear", 1.0f, 0.0f},
        {"rilinear", 0.5f, 1.0f},
        {"rilinear", 1.0f, 0.0f},
        {"riquadraticIn", 0.75f, 0.75f},
        {"iquadraticIn", 0.5f, 0.75f},
        // The exponential curves are not clamped at their ends.
        {"expIn", 0.0f, 1.0f / 1024.0f},
        {"expOut", 1.0f, 1.0f - 1.0f / 1024.0f},
        // A breakpoint of bounceOut belongs to the arc after it: 2/2.75 starts the third.
        {"bounceOut", 2.0f / 2.75f, 7.5625f * (2.0f / 2.75f - 0.8181818f) * (2.0f / 2.75f - 0.8181818f) + 0.9375f},
    };
    // This comparison allows 4 units in the last place, much tighter than the 2e-5 used for the
    // formulas.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tq::getEasingCurve(c.name)(c.t), c.expected) << c.name << " at " << c.t;
}

TEST(EasingCurveTest, UnknownNamesFallBackToLinearWithALogLine) {
    // The names differ from known ones by case, by being empty, by a prefix on a curve that has no
    // derived forms, and by a trailing space. None of them is corrected to a near match.
    for (const char* name : {"Linear", "", "iflatone", "linear "}) {
        // The second lookup of the same name must log again, so the message is not limited to the
        // first miss.
        for (int lookup = 0; lookup < 2; ++lookup) {
            tq::test::LogCapture capture;
            const tq::EasingCurve curve = tq::getEasingCurve(name);
            const std::string log = capture.take();
            ASSERT_TRUE(curve) << name;
            EXPECT_FLOAT_EQ(curve(0.3f), 0.3f) << name;
            EXPECT_EQ(log, "\nUnknown easing curve \"" + std::string(name) + "\", using linear");
        }
    }
}

// The first lookups race each other: all see the complete table.
TEST(EasingCurveThreadsTest, FirstLookupsFromManyThreads) {
    constexpr int kThreads = 8;
    // Holds each thread until all eight have arrived, so that the lookups start as close together
    // as possible.
    std::latch go(kThreads);
    std::vector<float> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value since the loop changes it while threads run. Each thread
        // writes one element of a list that already has its full size.
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            // Neighbouring threads ask for different curves, so a mixed-up entry shows: at 0.5
            // quadraticIn gives 0.25 and its inverted form 1 - 0.25 = 0.75.
            const tq::EasingCurve curve = tq::getEasingCurve(i % 2 ? "iquadraticIn" : "quadraticIn");
            results[i] = curve(0.5f);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_FLOAT_EQ(results[i], i % 2 ? 0.75f : 0.25f);
}

} // namespace
