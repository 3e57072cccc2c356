// The campaign's list as the play menu builds it from match files: order, parents, placeholders,
// and the slips in the data that must not make it endless.
#include "game/frontend/match_list.h"

#include "engine/core/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Campaign files in a folder of their own, each naming the files it unlocks; every file's mode is
// king unless it names another game-mode file.
class CampaignFiles {
public:
    CampaignFiles() { mode_ = folder_.write("king.xml", R"(<gamemode rid="GC04"/>)"); }

    void add(const std::string& name, const std::vector<std::string>& unlocks, const std::string& mode = "") {
        std::string body = "<gameprofile><name>" + name + "</name><gamemode>" + (mode.empty() ? mode_ : mode) + "</gamemode>";
        for (const std::string& unlock : unlocks)
            body += "<unlock>" + unlock + "</unlock>";
        folder_.write("campaign/" + name, body + "</gameprofile>");
    }
    void addRaw(const std::string& name, const std::string& text) { folder_.write("campaign/" + name, text); }
    std::string modeFile(const std::string& name, const std::string& text) const { return folder_.write(name, text); }

    std::vector<MatchListEntry> build(const std::string& root = "root.xml") {
        std::vector<MatchListEntry> list;
        buildCampaignList({resources_, folder() + "campaign/"}, root, 0, -1, list);
        return list;
    }
    std::string folder() const { return folder_.path().string() + "/"; }
    tq::ResourceManager& resources() { return resources_; }

private:
    tq::test::TempDir folder_;
    tq::ResourceManager resources_;
    std::string mode_;
};

// The bare file name of an entry, and its parent, for comparing lists.
std::vector<std::pair<std::string, int64_t>> shape(const std::vector<MatchListEntry>& list, const std::string& folder) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const MatchListEntry& entry : list) {
        const std::string prefix = folder + "campaign/";
        out.emplace_back(entry.path.starts_with(prefix) ? entry.path.substr(prefix.size()) : "?" + entry.path,
                         entry.parent);
    }
    return out;
}

// The children of one file sit side by side, and each file is built depth first.
TEST(CampaignListTest, ChildrenSitSideBySideUnderTheirParent) {
    CampaignFiles files;
    files.add("root.xml", {"a.xml", "b.xml"});
    files.add("a.xml", {"c.xml"});
    files.add("b.xml", {"d.xml", "e.xml"});
    files.add("c.xml", {"f.xml"});
    for (const char* leaf : {"d.xml", "e.xml", "f.xml"})
        files.add(leaf, {});
    const std::vector<MatchListEntry> list = files.build();
    const std::vector<std::pair<std::string, int64_t>> expected{{"root.xml", -1}, {"a.xml", 0}, {"b.xml", 0},
                                                                {"c.xml", 1},     {"f.xml", 3}, {"d.xml", 2},
                                                                {"e.xml", 2}};
    EXPECT_EQ(shape(list, files.folder()), expected);
    for (const MatchListEntry& entry : list) {
        EXPECT_TRUE(entry.loaded) << entry.path;
        EXPECT_EQ(entry.mode, 4) << entry.path;
        EXPECT_EQ(entry.stars, -1);
        EXPECT_EQ(entry.rootText("name"), entry.path.substr(entry.path.rfind('/') + 1));
    }
}

// A file named twice and an unlock back to an earlier file are slips in the data: each name is
// listed once, with a line for each skip, and the list ends.
TEST(CampaignListTest, CyclesAndDuplicatesBuildFiniteLists) {
    CampaignFiles files;
    files.add("root.xml", {"a.xml", "b.xml"});
    files.add("a.xml", {"c.xml", "root.xml"});
    files.add("b.xml", {"c.xml", "b.xml", "d.xml"});
    files.add("c.xml", {"a.xml"});
    files.add("d.xml", {"d.xml"});
    tq::test::LogCapture log;
    const std::vector<MatchListEntry> list = files.build();
    const std::vector<std::pair<std::string, int64_t>> expected{
        {"root.xml", -1}, {"a.xml", 0}, {"b.xml", 0}, {"c.xml", 1}, {"d.xml", 2}};
    EXPECT_EQ(shape(list, files.folder()), expected);
    const std::string text = log.text();
    for (const char* skipped : {"a.xml unlocks root.xml, which is listed already", "b.xml unlocks c.xml, which is listed already",
                                "b.xml unlocks b.xml, which is listed already", "c.xml unlocks a.xml, which is listed already",
                                "d.xml unlocks d.xml, which is listed already"})
        EXPECT_NE(text.find(skipped), std::string::npos) << skipped << "\n" << text;
}

// A chain far longer than any campaign: the walk keeps its own stack.
TEST(CampaignListTest, ALongChainBuildsWithoutDeepening) {
    CampaignFiles files;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        files.add(i == 0 ? "root.xml" : std::to_string(i) + ".xml", {i + 1 < kFiles ? std::to_string(i + 1) + ".xml" : "root.xml"});
    const std::vector<MatchListEntry> list = files.build();
    ASSERT_EQ(list.size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(list.back().parent, kFiles - 2);
}

// Files that cannot be listed: the unlock's place stays a placeholder (the bare name, the
// unlocking file's document and mode, not loaded), with a line; a missing first file lists
// nothing.
TEST(CampaignListTest, UnreadableFilesKeepTheirPlaceholders) {
    CampaignFiles files;
    files.add("root.xml", {"missing.xml", "nomode.xml", "broken.xml", "", "ok.xml"});
    files.addRaw("nomode.xml", "<gameprofile><name>n</name></gameprofile>");
    files.addRaw("broken.xml", "<gameprofile><gamemode>");
    files.add("ok.xml", {});
    tq::test::LogCapture log;
    const std::vector<MatchListEntry> list = files.build();
    ASSERT_EQ(list.size(), 5u) << "the empty unlock reserves nothing";
    for (size_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(list[i].path);
        EXPECT_FALSE(list[i].loaded);
        EXPECT_EQ(list[i].parent, 0);
        EXPECT_EQ(list[i].document, list[0].document);
        EXPECT_EQ(list[i].mode, 4);
    }
    EXPECT_EQ(list[1].path, "missing.xml");
    EXPECT_TRUE(list[4].loaded);
    const std::string text = log.text();
    for (const char* name : {"missing.xml", "nomode.xml", "broken.xml"})
        EXPECT_NE(text.find(std::string(name) + " cannot be read or names no \"gamemode\""), std::string::npos) << name;
    EXPECT_TRUE(files.build("none.xml").empty());
}

// The mode is the number after the first two characters of the game-mode file's "rid".
TEST(CampaignListTest, TheModeNumberComesFromTheModeFilesRid) {
    CampaignFiles files;
    const std::map<std::string, int32_t> modes{{R"(<gamemode rid="GC00"/>)", 0}, {R"(<gamemode rid="GC05"/>)", 5},
                                               {R"(<gamemode rid="GC12"/>)", 12}, {R"(<gamemode rid="GC"/>)", 0},
                                               {R"(<gamemode/>)", 0},             {"not xml", 0}};
    int n = 0;
    for (const auto& [text, number] : modes) {
        const std::string modeFile = files.modeFile("mode" + std::to_string(++n) + ".xml", text);
        files.add("m" + std::to_string(n) + ".xml", {}, modeFile);
        const std::vector<MatchListEntry> list = files.build("m" + std::to_string(n) + ".xml");
        ASSERT_EQ(list.size(), 1u) << text;
        EXPECT_EQ(list[0].mode, number) << text;
    }
    files.add("lost.xml", {}, files.folder() + "nowhere.xml");
    EXPECT_EQ(files.build("lost.xml").at(0).mode, 0);
}

} // namespace
