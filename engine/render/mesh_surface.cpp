/*
 * Reads and writes a tree of boxes by recursion, each node before its children. The surface is
 * itself the root node, so reading starts on the object with no parent box and depth 0. A failure
 * anywhere ends the whole read and leaves the nodes built so far.
 */
#include "engine/render/mesh_surface.h"

#include "engine/core/binary_stream.h"
#include "engine/core/resource_type_registry.h"

namespace tq {

TQ_REGISTER_RESOURCE(MeshSurface);

namespace {

// Reads a node record into the node, its box placed relative to parentBox, then its children;
// false at the first thing that does not read, leaving what was built.
bool readNode(std::istream& in, MeshSurfaceNode& node, Transform* parentBox, size_t depth) {
    Vector3 halfLengths;
    Vector3 centre;
    if (!readValue(in, halfLengths))
        return false;
    node.bounds.setHalfLengths(halfLengths);
    if (!readValue(in, centre))
        return false;
    // The box hangs on the parent's transform, so the stored centre is taken as an offset from the
    // parent's.
    node.bounds.attachAt(parentBox, centre);

    uint64_t sectionCount = 0;
    std::vector<MeshSection> sections;
    if (!readValue(in, sectionCount) || !readArray(in, sections, sectionCount))
        return false;
    node.sections.insert(node.sections.end(), sections.begin(), sections.end());

    uint64_t childCount = 0;
    // Checked before a child is created. A node at depth 64 may exist but may not have children,
    // which bounds the recursion.
    if (!readValue(in, childCount) || childCount > MeshSurfaceNode::kMaxChildren ||
        (childCount > 0 && depth >= MeshSurface::kMaxDepth))
        return false;
    for (uint64_t i = 0; i < childCount; ++i) {
        // Each child has its own heap allocation, so the transform its children attach to stays
        // put while this vector grows.
        MeshSurfaceNode& child = *node.children.emplace_back(std::make_unique<MeshSurfaceNode>());
        if (!readNode(in, child, &node.bounds.transform(), depth + 1))
            return false;
    }
    return true;
}

// Mirrors readNode field by field; a change to one needs the same change in the other.
void writeNode(std::ostream& out, MeshSurfaceNode& node) {
    writeValue(out, node.bounds.givenHalfLengths);
    writeValue(out, node.bounds.transform().position);
    writeValue(out, static_cast<uint64_t>(node.sections.size()));
    writeArray(out, node.sections);
    writeValue(out, static_cast<uint64_t>(node.children.size()));
    for (const auto& child : node.children)
        writeNode(out, *child);
}

} // namespace

void MeshSurface::clear() {
    sections.clear();
    children.clear();
}

ResourceState MeshSurface::readStream(std::istream& in, ResourceManager*) {
    clear();
    return readNode(in, *this, nullptr, 0) ? ResourceState::Loaded : ResourceState::Refused;
}

SaveStatus MeshSurface::writeStream(std::ostream& out, ResourceManager*) {
    writeNode(out, *this);
    return out.good() ? 1 : 2;
}

} // namespace tq
