// Every texture, material, animation, font and sound table of data/ loads whole under an OpenGL
// context, as the game's loader threads load them, and none logs a failure on the way.
#include "engine/core/resource.h"
#include "engine/core/resource_manager.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files that load as one of the kinds by their name, and XML files by their root's rid.
const std::set<std::string> kLoadedExtensions = {".tex", ".mat", ".anim"};
const std::set<std::string> kLoadedRids = {"Font", "SoundMap", "SoundBuffer"};

bool isLoadedKind(const fs::path& file) {
    const std::string extension = file.extension().string();
    if (kLoadedExtensions.count(extension))
        return true;
    if (extension != ".xml")
        return false;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return false;
    const char* rid = doc.RootElement()->Attribute("rid");
    return rid && kLoadedRids.count(rid);
}

// The paths below data/, from the source folder, in a fixed order.
std::vector<std::string> contentFiles() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator("data"))
        if (entry.is_regular_file() && isLoadedKind(entry.path()))
            paths.push_back(entry.path().generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ContentLoadsGlTest : public tq::test::GlFixture {};

TEST_F(ContentLoadsGlTest, EveryTextureMaterialAnimationFontAndSoundLoads) {
    tq::test::WorkingDirectory here(tq::test::sourceDir());
    const std::vector<std::string> files = contentFiles();
    ASSERT_GT(files.size(), 400u);
    tq::test::LogCapture log;
    tq::ResourceManager resources;
    std::vector<std::string> notLoaded;
    for (const std::string& path : files) {
        tq::Resource* resource = resources.get(path);
        if (!resource || resource->state() != tq::ResourceState::Loaded)
            notLoaded.push_back(path);
    }
    EXPECT_TRUE(notLoaded.empty()) << notLoaded.size() << " of " << files.size() << " not loaded, first "
                                   << notLoaded.front();
    EXPECT_EQ(log.text(), "");
}

} // namespace
