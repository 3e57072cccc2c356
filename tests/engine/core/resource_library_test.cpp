/*
 * Loads resource libraries from XML files in a temporary folder and checks how the children of the
 * root become named entries. The tests write the files that entries refer to, wrap the child
 * elements in a root and fetch the library through the manager, so library and manager can be
 * compared on the same objects. One test loads a library without a manager instead. The live
 * object counter is shared between tests, so it is compared with a value taken at the start.
 */
#include "engine/core/resource_library.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/core/test_resource_kinds.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using tq::Resource;
using tq::ResourceLibrary;
using tq::ResourceManager;
using tq::ResourceState;
using tq::test::TestPart;
using tq::test::TestWidget;

class ResourceLibraryTest : public ::testing::Test {
protected:
    // The path is the same on each call and the manager shares resources by path, so a test should
    // call this once. The result is null when there is no library, which callers check before
    // using it.
    ResourceLibrary* load(const std::string& entries) {
        const std::string path = dir.write("lib.xml", "<lib rid=\"RLIB\">" + entries + "</lib>");
        return tq::resourceCast<ResourceLibrary>(manager.get(path));
    }
    std::string fileRid(const std::string& name, const std::string& contents) {
        return "file://" + dir.write(name, contents);
    }

    // Declared before the manager, so the folder is destroyed after it.
    tq::test::TempDir dir;
    ResourceManager manager;
};

TEST_F(ResourceLibraryTest, EntriesAreNamedAfterTheirElements) {
    const std::string a = fileRid("a.xml", "<p rid=\"TestPart\" label=\"A\"/>");
    const std::string b = fileRid("b.xml", "<p rid=\"TestPart\" label=\"B\"/>");
    ResourceLibrary* library = load("<font rid=\"" + a + "\"/><font rid=\"" + b + "\"/>"
                                    "<resource rid=\"" + a + "\"/><inline rid=\"TestPart\" label=\"I\"/>"
                                    "<skipped/><empty rid=\"\"/><missing rid=\"file://none.xml\"/>");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->state(), ResourceState::Loaded);
    // The first font takes the plain name and the second adds "@" and its rid. A resource element
    // gets the suffix even when it is the first of its name. Children with no rid, an empty rid or
    // a missing file leave no entry, yet the library still counts as loaded.
    EXPECT_EQ(library->names(),
              (std::vector<std::string>{"font", "font@" + b, "resource@" + a, "inline"}));
    EXPECT_EQ(static_cast<TestPart*>(library->get("font"))->label, "A");
    EXPECT_EQ(static_cast<TestPart*>(library->get("font@" + b))->label, "B");
    // Both elements name the same file, so the manager gives them one shared object.
    EXPECT_EQ(library->get("resource@" + a), library->get("font"));
    EXPECT_EQ(library->get("resource"), nullptr);
    EXPECT_EQ(static_cast<TestPart*>(library->get("inline"))->label, "I");
    EXPECT_EQ(library->get("inline")->ownership(), tq::ResourceOwnership::Parent);
    EXPECT_EQ(library->get("skipped"), nullptr);
}

TEST_F(ResourceLibraryTest, AliasesEnterTheManager) {
    ResourceLibrary* library = load("<main rid=\"" + fileRid("m.xml", "<p rid=\"TestPart\"/>") + "\" alias=\"mainPart\"/>");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(manager.find("mainPart"), library->get("main"));
}

TEST_F(ResourceLibraryTest, DelayedEntriesLoadOnceOnFirstAccess) {
    ResourceLibrary* library = load("<later rid=\"" + fileRid("w.xml", "<w rid=\"TestWidget\"/>") +
                                    "\" delayed=\"true\"/><inline rid=\"TestPart\" delayed=\"true\"/>");
    ASSERT_NE(library, nullptr);
    auto* widget = static_cast<TestWidget*>(manager.find(dir.file("w.xml")));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->state(), ResourceState::NotLoaded);
    EXPECT_EQ(library->get("later"), widget);
    EXPECT_EQ(widget->state(), ResourceState::Loaded);
    EXPECT_EQ(library->get("later"), widget);
    // Two accesses, one read: the second finds the widget loaded.
    EXPECT_EQ(widget->reads, 1);
    // An inline entry has no file: its first access ends in FileMissing, and it is returned all
    // the same.
    Resource* inlineEntry = library->get("inline");
    ASSERT_NE(inlineEntry, nullptr);
    EXPECT_EQ(inlineEntry->state(), ResourceState::FileMissing);
}

TEST_F(ResourceLibraryTest, XmlChildrenPreloadDocuments) {
    const std::string config = dir.write("config.xml", "<config a=\"4\"/>");
    ResourceLibrary* library = load("<xml rid=\"" + config + "\"/>");
    ASSERT_NE(library, nullptr);
    // An xml child fills the manager's document cache and makes no entry of its own.
    EXPECT_EQ(library->get("xml"), nullptr);
    EXPECT_TRUE(library->names().empty());
    // Cached already: rewriting the file does not change what the manager gives.
    dir.write("config.xml", "<config a=\"5\"/>");
    const tinyxml2::XMLDocument* doc = manager.getXmlDocument(config, nullptr, 0, false, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->RootElement()->IntAttribute("a"), 4);
}

TEST_F(ResourceLibraryTest, RequestedReloadReachesEntries) {
    ResourceLibrary* library = load("<w rid=\"" + fileRid("w.xml", "<w rid=\"TestWidget\"/>") + "\"/>");
    ASSERT_NE(library, nullptr);
    auto* widget = static_cast<TestWidget*>(library->get("w"));
    ASSERT_NE(widget, nullptr);
    // The load made the first read and the reload the second. The requested state is handed on to
    // the entry, which sees it while reading.
    EXPECT_EQ(library->reload(ResourceState::LoadRequested, nullptr), ResourceState::Loaded);
    EXPECT_EQ(widget->reads, 2);
    EXPECT_EQ(widget->stateWhileReading, ResourceState::LoadRequested);
}

TEST_F(ResourceLibraryTest, NeedsAManager) {
    ResourceLibrary library;
    const std::string path = dir.write("lib.xml", "<lib rid=\"ResourceLibrary\"><a rid=\"TestPart\"/></lib>");
    // The entries need a manager to be resolved, so the load is refused as a whole and no name is
    // left behind.
    EXPECT_EQ(library.loadFromFile(path, nullptr), ResourceState::Refused);
    EXPECT_TRUE(library.names().empty());
    EXPECT_EQ(library.get("a"), nullptr);
}

TEST_F(ResourceLibraryTest, UnloadDeletesInlineEntriesOnly) {
    const int before = tq::test::liveTestResources;
    ResourceLibrary* library =
        load("<inline rid=\"TestPart\"/><shared rid=\"" + fileRid("s.xml", "<p rid=\"TestPart\"/>") + "\"/>");
    ASSERT_NE(library, nullptr);
    // Counts the inline part and the shared one; the library itself is not in the counter.
    EXPECT_EQ(tq::test::liveTestResources, before + 2);
    library->unload();
    EXPECT_TRUE(library->names().empty());
    EXPECT_EQ(library->get("inline"), nullptr);
    // The inline part belonged to the library and went with it. The shared part belongs to the
    // manager and stays alive.
    EXPECT_EQ(tq::test::liveTestResources, before + 1);
}

} // namespace
