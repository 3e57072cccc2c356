/*
 * Checks that a sound map read from XML groups buffers under names and picks a name's variants at
 * random. The fixture writes a sound, the buffers that use it and the table to a temporary
 * directory, then loads the table through a resource manager. The tests ask that manager for the
 * same files again and compare pointers, so they rely on one path giving one buffer. Looking a
 * name up can add it to the map, so the order of the checks matters.
 */
#include "engine/sound/sound_map.h"

#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "tests/engine/sound/sound_fixtures.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

class SoundMapTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip leaves map_ null, and the test body is then not run.
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
        test::writeSound(dir_, "a.ogg", 1, 100);
        for (const char* name : {"hit1", "hit2", "miss"})
            dir_.write(std::string(name) + ".xml",
                       "<sound rid=\"SoundBuffer\"><datastream rid=\"file://a.ogg\"/></sound>");
        dir_.write("plain.xml", "<plain rid=\"XML\"/>");
        dir_.write("table.xml", "<table rid=\"SoundMap\">"
                                "<sound name=\"Hit\" rid=\"file://hit1.xml\"/>"
                                "<sound name=\"Miss\" rid=\"file://miss.xml\"/>"
                                "<sound name=\"Hit\" rid=\"file://hit2.xml\"/>"
                                "<sound rid=\"file://miss.xml\"/>"
                                "<sound name=\"\" rid=\"file://miss.xml\"/>"
                                "<sound name=\"Plain\" rid=\"file://plain.xml\"/>"
                                "</table>");
        map_ = resourceCast<SoundMap>(resources_.get(dir_.file("table.xml")));
        ASSERT_NE(map_, nullptr);
    }

    SoundBuffer* buffer(const char* name) { return castToSoundBuffer(resources_.get(dir_.file(name))); }

    // Members are destroyed in reverse order, so the resources go before the audio device and the
    // directory.
    test::TempDir dir_;
    test::LoopbackAudio audio_;
    ResourceManager resources_;
    SoundMap* map_ = nullptr;
};

TEST_F(SoundMapTest, NamesListTheirBuffersInDocumentOrder) {
    EXPECT_EQ(map_->lookup("Hit"), (std::vector<SoundBuffer*>{buffer("hit1.xml"), buffer("hit2.xml")}));
    // Without a name, or naming anything but a sound buffer, a "sound" adds nothing.
    EXPECT_EQ(map_->sounds.size(), 2u);
    EXPECT_EQ(map_->lookup("Miss"), std::vector<SoundBuffer*>{buffer("miss.xml")});
    // A name it does not hold: an empty list, which the map keeps.
    EXPECT_TRUE(map_->lookup("Cheer").empty());
    EXPECT_TRUE(map_->sounds.contains("Cheer"));
    // The empty list kept by the lookup above gives null, not a pick.
    EXPECT_EQ(map_->randomVariant("Cheer"), nullptr);
    // Reading the same element again appends: clearing does not empty the map.
    map_->reload(ResourceState::LoadRequested, &resources_);
    // The two Hit entries are read twice: 2 + 2 = 4.
    EXPECT_EQ(map_->lookup("Hit").size(), 4u);
    EXPECT_EQ(getSoundMapResource(resources_, nullptr, "", nullptr), nullptr);
}

TEST_F(SoundMapTest, VariantsComeFromTheSharedGenerator) {
    const auto draw = [&] {
        std::vector<SoundBuffer*> picks;
        for (int i = 0; i < 40; ++i)
            picks.push_back(map_->randomVariant("Hit"));
        return picks;
    };
    // Seeding before each draw makes both start from the same generator state, so the picks must
    // repeat.
    seedRandom(7);
    const std::vector<SoundBuffer*> first = draw();
    seedRandom(7);
    EXPECT_EQ(draw(), first);
    // Counts adding up to 40 mean that no pick was null or some other buffer.
    EXPECT_EQ(std::count(first.begin(), first.end(), buffer("hit1.xml")) +
                  std::count(first.begin(), first.end(), buffer("hit2.xml")),
              40);
    EXPECT_GT(std::count(first.begin(), first.end(), buffer("hit1.xml")), 0);
    EXPECT_GT(std::count(first.begin(), first.end(), buffer("hit2.xml")), 0);
}

} // namespace
} // namespace tq
