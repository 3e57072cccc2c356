#include "game/frontend/front_end_affinity.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

tq::ProcessorSet processors(std::initializer_list<size_t> list) {
    tq::ProcessorSet set;
    for (size_t p : list)
        set[p] = true;
    return set;
}

// Every set lies within the start set: the game thread drops 3, then 7, only while others remain;
// the start-up loader takes 3 alone when it may.
TEST(FrontEndAffinityTest, SetsStayWithinTheStartSet) {
    const struct {
        tq::ProcessorSet start;
        tq::ProcessorSet frontEnd;
        tq::ProcessorSet loader;
    } cases[] = {
        {processors({0, 1, 2, 3, 4, 5, 6, 7}), processors({0, 1, 2, 4, 5, 6}), processors({3})},
        {processors({0, 1}), processors({0, 1}), processors({0, 1})},
        {processors({2, 3}), processors({2}), processors({3})},
        {processors({3}), processors({3}), processors({3})},
        {processors({3, 7}), processors({7}), processors({3})},
        {processors({7}), processors({7}), processors({7})},
        {processors({3, 4, 7, 12}), processors({4, 12}), processors({3})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frontEndProcessors(c.start), c.frontEnd) << c.start.to_string().substr(1000);
        EXPECT_EQ(startupLoaderProcessors(c.start), c.loader) << c.start.to_string().substr(1000);
    }
}

} // namespace
