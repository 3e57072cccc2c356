/*
 * Runs tables of input and expected text through the path helpers, using paths for which the tests
 * create no files. Normalizing folds ".." steps, the directory part keeps its trailing separator,
 * and a reference yields a path only behind the exact lower-case prefix.
 */
#include "engine/core/resource_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A ".." cancels the name before it. In "a/../../b" the first one removes "a" and the second has
// nothing left to cancel, so it stays: "../b". Behind a leading slash it is dropped instead.
TEST(ResourcePathTest, Normalize) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"data/ui/../fonts/f.xml", "data/fonts/f.xml"},
        {"data\\ui\\..\\fonts\\f.xml", "data\\fonts\\f.xml"},
        {"a/b/../c", "a/c"},
        {"a/../b", "b"},
        {"a/../../b", "../b"},
        {"a/b/../../c", "c"},
        {"../../a/../b", "../../b"},
        {"/a/../b", "/b"},
        {"/../b", "/b"},
        {"./data", "data"},
        {"./a/../b", "b"},
        {"a/./b", "a/./b"},
        {"../x", "../x"},
        {".", "."},
        {"", ""},
        // The separators of one step must match.
        {"a/..\\b", "a/..\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tq::normalizePath(c.path), c.normal) << c.path;
}

TEST(ResourcePathTest, DirectoryOfPath) {
    EXPECT_EQ(tq::directoryOfPath("data/ui/a.xml"), "data/ui/");
    EXPECT_EQ(tq::directoryOfPath("data\\ui\\a.xml"), "data\\ui\\");
    EXPECT_EQ(tq::directoryOfPath("a.xml"), "");
    EXPECT_EQ(tq::directoryOfPath("data/"), "data/");
}

TEST(ResourcePathTest, FilePathOfReference) {
    const struct {
        const char* rid;
        const char* path;  // null: not a file reference
    } cases[] = {
        {"file://data/a.xml", "data/a.xml"},
        {"file://", ""},
        {"file://file://x", "file://x"},
        {"Font", nullptr},
        {"", nullptr},
        {"file:/x", nullptr},
        {"FILE://x", nullptr},
        // Only a leading "file://" makes a file reference.
        {" file://x", nullptr},
        {"Xfile://x", nullptr},
    };
    for (const auto& c : cases) {
        const auto path = tq::filePathOfReference(c.rid);
        EXPECT_EQ(path ? std::string(*path) : "(none)", c.path ? c.path : "(none)") << c.rid;
    }
}

} // namespace
