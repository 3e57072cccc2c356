/*
 * Runs the look book from the command line. runLookBook parses the words, picks the scenes from
 * the registry and either lists them or hands them to renderScenes, which prepares the output
 * directory and a GL context. renderAll then draws the scenes in turn, writes a picture for each
 * drawn one and an index page for all, and returns the names of the failures. Wrong use ends with
 * 2 before a directory or context is made, and a failure while rendering ends with 1.
 */
#include "tools/lookbook/look_book_tool.h"

#include "engine/platform/gl_current.h"
#include "engine/platform/offscreen_gl_context.h"
#include "tools/lookbook/index_page.h"
#include "tools/lookbook/look_book.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kUsage = "usage: tq-lookbook [--list] [--out DIR] [--size WxH] [scene or prefix ...]\n";
constexpr uint32_t kMinSide = 16;
constexpr uint32_t kMaxSide = 4096;

struct Options {
    bool list = false;
    std::string out = "build/lookbook";
    PictureSize size;
    std::vector<std::string> names;
};

// The fourth conversion is there to catch trailing text: "640x360" fills exactly three values,
// "640x360p" fills four and "640x" two, and both of these are refused. The character between the
// numbers must be a small x.
std::optional<PictureSize> parseSize(const std::string& text) {
    unsigned width = 0, height = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u%c%u%c", &width, &x, &height, &rest) != 3 || x != 'x' || width < kMinSide ||
        height < kMinSide || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    return PictureSize{width, height};
}

// False, with the reason in `errors`, for an unknown option, a missing value or a bad size.
bool parseOptions(int argc, const char* const* argv, Options& options, std::ostream& errors) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool takesValue = word == "--out" || word == "--size";
        // Checked before the branches below, so that their argv[++i] stays inside the array. The
        // next word is taken as the value whatever it looks like, even if it starts with a dash.
        if (takesValue && i + 1 >= argc) {
            errors << word << " needs a value\n" << kUsage;
            return false;
        }
        if (word == "--list") {
            options.list = true;
        } else if (word == "--out") {
            options.out = argv[++i];
        } else if (word == "--size") {
            const std::optional<PictureSize> size = parseSize(argv[++i]);
            if (!size) {
                // The index has already moved on, so argv[i] is the refused value and not the
                // option.
                errors << "--size takes WIDTHxHEIGHT, each from 16 to 4096: " << argv[i] << "\n";
                return false;
            }
            options.size = *size;
        } else if (word.starts_with("-")) {
            errors << "unknown option " << word << "\n" << kUsage;
            return false;
        } else {
            // Whether a name matches a scene is not known here; runLookBook finds out through the
            // registry.
            options.names.push_back(word);
        }
    }
    return true;
}

// Prints one line for a scene that was not drawn, one for each failed probe of a drawn one, or a
// single ok.
void report(const SceneEntry& scene, const Rendering& rendering, std::ostream& out) {
    if (!rendering.drawn) {
        out << scene.name << ": failed: " << rendering.why << "\n";
        return;
    }
    bool passed = true;
    for (const ProbeResult& probe : rendering.probes)
        if (!probe.passed) {
            out << scene.name << ": failed: probe \"" << probe.name << "\": " << probe.measured << "\n";
            passed = false;
        }
    if (passed)
        out << scene.name << ": ok\n";
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    // The flush comes before the test so that an error in writing the buffered text counts; a file
    // that did not open gives false as well.
    return static_cast<bool>(file.flush());
}

// Renders and writes every scene; returns the names of those that failed.
std::vector<std::string> renderAll(const std::vector<const SceneEntry*>& scenes, const Options& options,
                                   std::ostream& out, std::ostream& errors) {
    std::vector<Rendering> renderings;
    // The page entries keep pointers into this vector. With room for every scene up front,
    // push_back does not move the renderings and the pointers stay valid until indexPage has read
    // them.
    renderings.reserve(scenes.size());
    std::vector<PageEntry> page;
    std::vector<std::string> failed;
    for (const SceneEntry* scene : scenes) {
        renderings.push_back(renderScene(*scene, options.size));
        Rendering& rendering = renderings.back();
        std::string error;
        // A picture that cannot be written makes the scene count as not drawn, so report and
        // passed() below treat it like a failed set-up.
        if (rendering.drawn && !writePng(rendering.picture, options.out + "/" + scene->fileName(), error)) {
            rendering.drawn = false;
            rendering.why = error;
        }
        report(*scene, rendering, out);
        if (!rendering.passed())
            failed.push_back(scene->name);
        // Failed scenes go on the page too, in the order they were rendered.
        page.push_back({scene, &rendering});
    }
    const std::string index = options.out + "/index.html";
    if (!writeText(index, indexPage(page)))
        errors << "cannot write " << index << "\n";
    else
        out << "Wrote " << index << "\n";
    return failed;
}

int renderScenes(const std::vector<const SceneEntry*>& scenes, const Options& options, std::ostream& out,
                 std::ostream& errors) {
    std::error_code error;
    // A directory that already exists is no error.
    std::filesystem::create_directories(options.out, error);
    if (error) {
        errors << "cannot make " << options.out << ": " << error.message() << "\n";
        return 1;
    }
    // Held out here so that a context made below lives until all scenes are rendered; it stays
    // null when the thread already has one.
    std::unique_ptr<OffscreenGlContext> context;
    if (!hasCurrentGlContext()) {
        context = std::make_unique<OffscreenGlContext>();
        if (!context->ok()) {
            errors << "no OpenGL to draw with: " << context->error() << "\n";
            return 1;
        }
    }
    const std::vector<std::string> failed = renderAll(scenes, options, out, errors);
    if (failed.empty())
        return 0;
    errors << "failed:";
    for (const std::string& name : failed)
        errors << " " << name;
    errors << "\n";
    return 1;
}

} // namespace

int runLookBook(int argc, const char* const* argv, const SceneRegistry& registry, std::ostream& out,
                std::ostream& errors) {
    Options options;
    if (!parseOptions(argc, argv, options, errors))
        return 2;
    std::vector<std::string> unknown;
    std::vector<const SceneEntry*> scenes = registry.select(options.names, unknown);
    // Without names the whole registry is taken, in its own order.
    if (options.names.empty())
        for (const SceneEntry& scene : registry.scenes())
            scenes.push_back(&scene);
    for (const std::string& name : unknown)
        errors << "no scene is named " << name << " or starts with it (tq-lookbook --list names them)\n";
    // All unmatched names are reported before giving up, and nothing is listed or drawn even if
    // other names matched.
    if (!unknown.empty())
        return 2;
    // Listing needs no GL context and leaves the output directory alone.
    if (options.list) {
        for (const SceneEntry* scene : scenes)
            out << scene->name << "  " << scene->line << "\n";
        return 0;
    }
    return renderScenes(scenes, options, out, errors);
}

} // namespace tq::lookbook
