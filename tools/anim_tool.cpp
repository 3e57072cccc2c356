/*
 * Turns a text description into a binary resource file, with one template serving both skeletons
 * and clips. runAnimTool() picks the type and its reader from the first word; convert() then
 * reads, parses and saves, and stops with status 1 at the first step that fails.
 */
#include "tools/anim_tool.h"

#include "engine/core/regular_file.h"
#include "tools/anim_text.h"

#include <sstream>
#include <string>

namespace tq {
namespace {

constexpr const char* kUsage = "usage: tq-animtool skeleton|clip <description> <output file>\n";

// Reads the description into the resource and writes the resource's binary file.
template <class T, class Read>
int convert(const std::string& input, const std::string& output, Read read, std::ostream& errors) {
    FileContents source;
    if (readRegularFile(input, source) != FileReadStatus::Read) {
        errors << "tq-animtool: cannot read " << input << "\n";
        return 1;
    }
    T resource;
    std::string error;
    std::istringstream in(source.bytes);
    // Nothing has been written yet, so a bad description leaves an earlier output file as it was.
    if (!read(in, resource, error)) {
        errors << "tq-animtool: " << input << ": " << error << "\n";
        return 1;
    }
    // Any result other than 1 counts as a failed save.
    if (resource.saveToFile(output, false, nullptr) != 1) {
        errors << "tq-animtool: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int runAnimTool(int argc, const char* const* argv, std::ostream& errors) {
    // The program's name and three words.
    if (argc != 4) {
        errors << kUsage;
        return 2;
    }
    const std::string kind = argv[1];
    if (kind == "skeleton")
        return convert<Skeleton>(argv[2], argv[3], readSkeletonText, errors);
    if (kind == "clip")
        return convert<AnimationClip>(argv[2], argv[3], readClipText, errors);
    errors << kUsage;
    return 2;
}

} // namespace tq
