/*
 * Turns the statements of a text mesh into the channels and sections of a MeshData. readMeshText
 * hands the statements one by one to a reader, which gathers vertices and triangles in its own
 * arrays and tags them with the joint or material in force at that moment. The mesh itself is
 * filled only after the last statement has passed, so a text that fails at some statement leaves
 * it untouched.
 */
#include "tools/mesh_text.h"

#include "tools/text_statements.h"

#include <algorithm>
#include <array>

namespace tq {
namespace {

struct Triangle {
    std::array<uint32_t, 3> vertices;
    uint32_t material;
};

class MeshTextReader {
public:
    bool read(const TextStatement& statement, std::string& error) {
        const std::vector<std::string>& words = statement.words;
        if (words[0] == "v")
            return readVertex(statement, error);
        if (words[0] == "material") {
            if (words.size() != 2 || !parseWord(words[1], material_))
                return failStatement(error, statement, "a material slot is a whole number from 0");
            return true;
        }
        if (words[0] == "joint") {
            if (words.size() != 2 || !parseWord(words[1], joint_))
                return failStatement(error, statement, "a joint is a whole number from 0");
            // Vertices given before the first joint statement carry joint 0: joints_ grows with
            // every vertex, and this flag only decides whether finish writes it out.
            skinned_ = true;
            return true;
        }
        if (words[0] == "f")
            return readTriangle(statement, error);
        return failStatement(error, statement,
                             "expected v <x> <y> <z> [<u> <v>], material <slot>, joint <index> or f <a> <b> <c>");
    }

    // Fills the mesh from the gathered arrays. A text without triangles fails before anything is
    // added.
    bool finish(MeshData& mesh, std::string& error) const {
        if (triangles_.empty()) {
            error = "the mesh has no triangle";
            return false;
        }
        mesh.addChannel(MeshAttribute::Position, 0, 3)->values = positions_;
        if (!uvs_.empty())
            mesh.addChannel(MeshAttribute::UVCoord, 0, 2)->values = uvs_;
        if (skinned_) {
            MeshUintChannel& joints = mesh.uintChannels.emplace_back();
            joints.attribute = MeshAttribute::JointIndex;
            joints.components = 1;
            joints.values = joints_;
        }
        MeshUintChannel& faces = mesh.uintChannels.emplace_back();
        faces.attribute = MeshAttribute::FaceIndex;
        faces.components = 3;
        // Puts the triangles of one slot into one run of indices. Materials 2, 0, 2 give section 0
        // for slot 2 with start 0 and count 6, then section 1 for slot 0 with start 6 and count 3:
        // both numbers count indices, not triangles.
        for (const uint32_t material : materialsInOrder()) {
            const auto start = static_cast<uint32_t>(faces.values.size());
            for (const Triangle& triangle : triangles_)
                if (triangle.material == material)
                    faces.values.insert(faces.values.end(), triangle.vertices.begin(), triangle.vertices.end());
            mesh.addSection(static_cast<uint32_t>(mesh.sections.size()), start,
                            static_cast<uint32_t>(faces.values.size()) - start, material);
        }
        // Comes last, since normals follow from the positions and face indices filled in above.
        mesh.generateNormalsAndTangents();
        return true;
    }

private:
    bool readVertex(const TextStatement& statement, std::string& error) {
        const std::vector<std::string>& words = statement.words;
        float values[5];
        // Only 4 or 6 words go on to be parsed, so i - 1 is at most 4 and stays within values.
        bool numbers = words.size() == 4 || words.size() == 6;
        for (size_t i = 1; numbers && i < words.size(); ++i)
            numbers = parseFinite(words[i], values[i - 1]);
        if (!numbers)
            return failStatement(error, statement, "a vertex is three numbers, or five with its texture coordinates");
        const bool hasUv = words.size() == 6;
        // The first vertex decides for the whole mesh; later ones are held against whether uvs_ is
        // empty. So uvs_ holds either nothing or two floats for each vertex.
        if (vertexCount() > 0 && hasUv != !uvs_.empty())
            return failStatement(error, statement, "either every vertex has texture coordinates or none has");
        positions_.insert(positions_.end(), values, values + 3);
        joints_.push_back(joint_);
        if (hasUv)
            uvs_.insert(uvs_.end(), values + 3, values + 5);
        return true;
    }

    bool readTriangle(const TextStatement& statement, std::string& error) {
        const std::vector<std::string>& words = statement.words;
        Triangle triangle{{}, material_};
        if (words.size() != 4)
            return failStatement(error, statement, "a triangle is three vertex numbers");
        // Only vertices already given count: after three of them, 2 passes and 3 fails, even if a
        // fourth vertex follows later. finish can therefore copy the indices unchecked.
        for (size_t i = 0; i < 3; ++i)
            if (!parseWord(words[i + 1], triangle.vertices[i]) || triangle.vertices[i] >= vertexCount())
                return failStatement(error, statement, "no vertex " + words[i + 1] + " has been given");
        triangles_.push_back(triangle);
        return true;
    }

    uint32_t vertexCount() const { return static_cast<uint32_t>(positions_.size() / 3); }

    std::vector<uint32_t> materialsInOrder() const {
        std::vector<uint32_t> materials;
        for (const Triangle& triangle : triangles_)
            if (std::find(materials.begin(), materials.end(), triangle.material) == materials.end())
                materials.push_back(triangle.material);
        return materials;
    }

    std::vector<float> positions_;
    std::vector<float> uvs_;
    std::vector<Triangle> triangles_;
    // One entry for each vertex, in step with positions_.
    std::vector<uint32_t> joints_;
    uint32_t material_ = 0;
    uint32_t joint_ = 0;
    bool skinned_ = false;
};

} // namespace

bool readMeshText(std::istream& in, MeshData& mesh, std::string& error) {
    MeshTextReader reader;
    for (const TextStatement& statement : readTextStatements(in))
        if (!reader.read(statement, error))
            return false;
    return reader.finish(mesh, error);
}

} // namespace tq
