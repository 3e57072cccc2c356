/*
 * Turns attributes of small XML elements into bit masks and compares the whole mask, so a bit set
 * or lost by mistake fails a case as surely as a wrong one.
 */
#include "engine/render/render_flags.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

namespace {

uint32_t renderFlagsOf(const char* xml) {
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    return tq::readRenderFlags(document.RootElement());
}

uint32_t eventFlagsOf(const char* xml) {
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    return tq::readEventFlags(document.RootElement());
}

TEST(RenderFlagsTest, RenderFlagsFromAttributes) {
    struct Case {
        const char* xml;
        uint32_t flags;
    };
    // An absent attribute keeps its default bit: visible is 0x01, so turning it off makes 0xC7
    // into 0xC6. A true "all" wins over the rest, while a false one changes nothing.
    const Case cases[] = {
        {"<e/>", 0xC7},
        {R"(<e visible="false"/>)", 0xC6},
        {R"(<e all="true" visible="false"/>)", 0xFFFFFFFF},
        {R"(<e all="false"/>)", 0xC7},
        {R"(<e all="1"/>)", 0xFFFFFFFF},
        // Text that is not a boolean counts as the default.
        {R"(<e visible="perhaps" static="maybe"/>)", 0xC7},
        {R"(<e mirrorVisible="0" envVisible="FALSE" shadowRecv="false" shadowCast="false"/>)", 0x1},
        {R"(<e static="true" translucent="true" glow="1" flatMirror="true" envTrigger="true" envView="true" light="true"/>)",
         0x5CFF},
        // The shadow-camera bits have no attributes.
        {R"(<e cubeShadows="true" paraboloidShadows="true"/>)", 0xC7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderFlagsOf(c.xml), c.flags) << c.xml;
    // No element gives no bits, unlike an empty element, which gives 0xC7.
    EXPECT_EQ(tq::readRenderFlags(nullptr), 0u);
}

TEST(RenderFlagsTest, EventFlagsFromAttributes) {
    struct Case {
        const char* xml;
        uint32_t flags;
    };
    // Event bits start from 0; frame and threadsafe together make 3, and visibility is 4.
    const Case cases[] = {
        {"<e/>", 0},
        {R"(<e eventFrame="true" eventThreadsafe="true"/>)", 3},
        {R"(<e eventVisibility="1" eventFrame="no"/>)", 4},
        {R"(<e all="true"/>)", 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventFlagsOf(c.xml), c.flags) << c.xml;
    EXPECT_EQ(tq::readEventFlags(nullptr), 0u);
}

} // namespace
