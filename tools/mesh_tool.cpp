/*
 * Makes a mesh from a text file or a built-in shape and writes it, on request with a surface tree
 * and a collider. The words are parsed into a Command, makeMesh builds the mesh from it, and the
 * tree and collider are built in memory before the first file is saved. Each step reports its own
 * failure to the error stream, and runMeshTool turns the outcome into the exit status.
 */
#include "tools/mesh_tool.h"

#include "engine/core/regular_file.h"
#include "engine/render/read_primitive.h"
#include "tools/mesh_text.h"
#include "tools/collider_builder.h"
#include "tools/surface_builder.h"
#include "tools/text_statements.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tq {
namespace {

constexpr const char* kUsage =
    "usage: tq-meshtool mesh <text mesh> <output.lmva> [--surface <output.srfm>] [--collider <output.scvp>] "
    "[--leaf <triangles>]\n"
    "       tq-meshtool primitive <type> <output.lmva> [<attribute>=<value> ...] [--surface <output.srfm>] "
    "[--collider <output.scvp>] [--leaf <triangles>]\n";

// The parsed words. An empty surface or collider path means that file is not wanted; leafTriangles
// matters only when one of them is.
struct Command {
    std::string kind;
    std::string source;
    std::string output;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string surface;
    std::string collider;
    uint32_t leafTriangles = 64;
};

// The command of the words; false when they do not make one.
bool parseCommand(int argc, const char* const* argv, Command& command) {
    // The program's name, the kind, the source and the output must all be there; options come only
    // after them.
    if (argc < 4)
        return false;
    command.kind = argv[1];
    command.source = argv[2];
    command.output = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string word = argv[i];
        // An option given as the last word has no value, matches no branch below and so makes the
        // command wrong.
        const bool hasValue = i + 1 < argc;
        if (word == "--surface" && hasValue) {
            command.surface = argv[++i];
        } else if (word == "--collider" && hasValue) {
            command.collider = argv[++i];
        } else if (word == "--leaf" && hasValue) {
            if (!parseWord(argv[++i], command.leafTriangles) || command.leafTriangles == 0)
                return false;
        } else if (const size_t equals = word.find('='); command.kind == "primitive" && equals != std::string::npos &&
                                                         equals > 0 && word.rfind("--", 0) != 0) {
            // Splits at the first "=": "samplesx=4" gives "samplesx" and "4", and a further "="
            // stays in the value. A word with nothing before the "=" is refused, as is any
            // attribute for a text mesh.
            command.attributes.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        } else {
            return false;
        }
    }
    return command.kind == "mesh" || command.kind == "primitive";
}

bool readTextMesh(const Command& command, MeshData& mesh, std::ostream& errors) {
    FileContents source;
    if (readRegularFile(command.source, source) != FileReadStatus::Read) {
        errors << "tq-meshtool: cannot read " << command.source << "\n";
        return false;
    }
    std::string error;
    std::istringstream in(source.bytes);
    if (!readMeshText(in, mesh, error)) {
        errors << "tq-meshtool: " << command.source << ": " << error << "\n";
        return false;
    }
    return true;
}

// Returns null after reporting the reason, so the caller need not print anything more.
std::unique_ptr<MeshData> makeMesh(const Command& command, std::ostream& errors) {
    if (command.kind == "mesh") {
        auto mesh = std::make_unique<MeshData>();
        return readTextMesh(command, *mesh, errors) ? std::move(mesh) : nullptr;
    }
    // The shape is described as the XML element readPrimitive takes. The document owns the element
    // and so has to live until the call is over.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("primitive");
    document.InsertEndChild(element);
    element->SetAttribute("type", command.source.c_str());
    // SetAttribute replaces a value already there, so the last of several words with the same name
    // counts.
    for (const auto& [name, value] : command.attributes)
        element->SetAttribute(name.c_str(), value.c_str());
    std::unique_ptr<Primitive3D> primitive = readPrimitive(element);
    if (!primitive)
        errors << "tq-meshtool: no " << command.source << " primitive can be made from these attributes\n";
    return primitive;
}

// saveToFile reports success as 1; any other result counts as a failure.
bool save(Resource& resource, const std::string& path, std::ostream& errors) {
    if (resource.saveToFile(path, false, nullptr) == 1)
        return true;
    errors << "tq-meshtool: cannot write " << path << "\n";
    return false;
}

} // namespace

int runMeshTool(int argc, const char* const* argv, std::ostream& errors) {
    Command command;
    if (!parseCommand(argc, argv, command)) {
        errors << kUsage;
        return 2;
    }
    std::unique_ptr<MeshData> mesh = makeMesh(command, errors);
    if (!mesh)
        return 1;
    MeshSurface surface;
    std::string error;
    // The collider is built over the surface's tree, so asking for either file builds the tree.
    const bool tree = !command.surface.empty() || !command.collider.empty();
    if (tree && !buildSurface(*mesh, surface, command.leafTriangles, error)) {
        errors << "tq-meshtool: " << command.source << ": " << error << "\n";
        return 1;
    }
    MeshCollider collider;
    if (!command.collider.empty())
        buildCollider(*mesh, surface, collider);
    // The mesh is saved only now because building the tree reorders its indices and sections. The
    // first save that fails keeps the later ones from being tried.
    if (!save(*mesh, command.output, errors) || (!command.surface.empty() && !save(surface, command.surface, errors)) ||
        (!command.collider.empty() && !save(collider, command.collider, errors)))
        return 1;
    return 0;
}

} // namespace tq
