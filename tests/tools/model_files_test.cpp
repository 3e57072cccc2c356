// The model files of data/ written as text: each committed binary is what its text makes today,
// byte for byte, and loads.
#include "engine/animation/animation_clip.h"
#include "engine/animation/skeleton.h"
#include "engine/core/resource_manager.h"
#include "engine/render/mesh_data.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"
#include "tools/anim_tool.h"
#include "tools/mesh_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What one kind of text becomes: the suffix of the text, of the binary, the tool and its word.
struct ModelKind {
    const char* text;
    const char* binary;
    tq::test::ToolEntry tool;
    const char* program;
    const char* word;
    // Loads the binary through a manager; true when it reads as its class.
    bool (*loads)(tq::ResourceManager&, const std::string&);
};

template <class T>
bool loadsAs(tq::ResourceManager& manager, const std::string& path) {
    const T* read = tq::resourceCast<T>(manager.get(path));
    return read && read->state() == tq::ResourceState::Loaded;
}

TEST(ModelFilesTest, CommittedModelsMatchTheirTextsAndLoad) {
    const ModelKind kinds[] = {
        {".mesh.txt", ".lmva", tq::runMeshTool, "tq-meshtool", "mesh", loadsAs<tq::MeshData>},
        {".skel.txt", ".skel", tq::runAnimTool, "tq-animtool", "skeleton", loadsAs<tq::Skeleton>},
        {".anim.txt", ".anim", tq::runAnimTool, "tq-animtool", "clip", loadsAs<tq::AnimationClip>},
    };
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    for (const ModelKind& kind : kinds) {
        int compared = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tq::test::sourceDir() + "/data")) {
            const std::string text = entry.path().string();
            if (!text.ends_with(kind.text))
                continue;
            SCOPED_TRACE(text);
            const std::string committed = text.substr(0, text.size() - std::string(kind.text).size()) + kind.binary;
            const std::string made = dir.file(std::string("made") + kind.binary);
            std::string errors;
            ASSERT_EQ(tq::test::runTool(kind.tool, kind.program, {kind.word, text, made}, errors), 0) << errors;
            EXPECT_EQ(readFile(made), readFile(committed)) << "run scripts/make_models";
            EXPECT_TRUE(kind.loads(manager, committed));
            ++compared;
        }
        EXPECT_GT(compared, 0) << kind.text;
    }
}

} // namespace
