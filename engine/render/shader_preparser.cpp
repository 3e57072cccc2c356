#include "engine/render/shader_preparser.h"
#include "engine/core/log.h"

#include "engine/core/resource_manager.h"
#include "engine/render/shader_defines.h"
#include "engine/render/shader_source_file.h"
#include "engine/render/source_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tq {
namespace {

enum Keyword { kPragma = 0, kVersion = 1 };

// Appends deeper than this are refused: no shader needs them, and the recursion must stay small.
constexpr size_t kMaxAppendDepth = 32;

// One preparse of a stage source, with the files being appended (by file identity), so that a
// file appending itself, directly or through others, is refused instead of never finishing.
class Preparser {
public:
    Preparser(const ShaderDefines& defines, ResourceManager* manager) : defines_(defines), manager_(manager) {}

    std::string run(std::string_view source);

private:
    using FileId = std::pair<dev_t, ino_t>;

    // Executes the pragma at the stream's position. False for a pragma of another prefix, which
    // stays in the text.
    bool pragma(SourceStream& in, std::string& out);
    void append(const std::string& name, std::string& out);
    void pasteDefines(const std::string& name, std::string& out);
    bool refusesAppend(const FileId& file) const;

    // Held by reference, so the set must outlive the Preparser.
    const ShaderDefines& defines_;
    ResourceManager* manager_;
    // The chain of files now being expanded, innermost last. The stage source itself has no entry,
    // as it arrives as text.
    std::vector<FileId> appending_;
};

// Device and inode are the same for every path to a file, so a different spelling or a link does
// not hide a repeat.
std::pair<dev_t, ino_t> fileIdOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

std::string Preparser::run(std::string_view source) {
    SourceStream in(source);
    std::string out;
    // Everything in source before this offset has been written to out or replaced.
    size_t copied = 0;
    while (in.good()) {
        const int found = readUntilKeyword(in, {"#pragma", "#version"});
        // The stream stands at the start of the keyword here, so the keyword itself is not copied
        // yet.
        const size_t stop = found < 0 ? source.size() : in.position();
        out.append(source.substr(copied, stop - copied));
        copied = stop;
        if (found == kVersion) {
            // GLSL wants "#version" ahead of other code, so the defines go right after that line
            // and not at the top.
            out += readSignificantLine(in) + "\n" + defines_.text();
            copied = in.position();
        } else if (found == kPragma) {
            if (pragma(in, out))
                copied = in.position();
        } else {
            break;
        }
    }
    out.append(source.substr(copied));
    return out;
}

bool Preparser::pragma(SourceStream& in, std::string& out) {
    in.readWord();
    const std::string_view prefix = in.readSignificantWord();
    if (prefix != "TQ" && prefix != "tq") {
        readSignificantLine(in);
        return false;
    }
    const std::string command = in.readUntilParenthesis();
    if (command == "append")
        append(readQuotedName(in), out);
    else if (command == "defines" && manager_)
        pasteDefines(readQuotedName(in), out);
    else
        readSignificantLine(in);
    return true;
}

void Preparser::append(const std::string& name, std::string& out) {
    std::string text;
    const std::string opened = readShaderSource(name, manager_, text);
    if (opened.empty()) {
        out += "\n//TQ Preparser Error. Append: opening of file \"" + name + "\" failed.\n";
        return;
    }
    const FileId file = fileIdOf(opened);
    if (refusesAppend(file)) {
        logLine("Shader preparser: refused to append \"%s\": it appends itself, or appends nest too deeply",
                    name.c_str());
        out += "\n//TQ Preparser Error. Append: file \"" + name + "\" refused: it appends itself, or appends nest too deeply.\n";
        return;
    }
    // The entry lasts just for the nested run, so a file may be appended twice in a row. When A
    // appends B and B appends A, the stack holds A and B, and the second A is refused.
    appending_.push_back(file);
    out += run(text);
    appending_.pop_back();
}

bool Preparser::refusesAppend(const FileId& file) const {
    // With 32 files on the stack the next one is refused, even if it is new to the chain.
    return appending_.size() >= kMaxAppendDepth || std::find(appending_.begin(), appending_.end(), file) != appending_.end();
}

void Preparser::pasteDefines(const std::string& name, std::string& out) {
    Resource* resource = manager_->get(name, {}, false, ResourceOwnership::Manager);
    // A resource of another type pastes nothing and leaves no message in the output.
    if (const auto* defines = resourceCast<ShaderDefines>(resource))
        out += defines->text();
}

} // namespace

std::string preparse(const ShaderDefines& defines, std::string_view source, ResourceManager* manager) {
    return Preparser(defines, manager).run(source);
}

} // namespace tq
