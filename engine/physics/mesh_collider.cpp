#include "engine/physics/mesh_collider.h"

#include "engine/core/binary_stream.h"
#include "engine/core/resource_type_registry.h"

#include <cstdint>
#include <vector>

namespace tq {

TQ_REGISTER_RESOURCE(MeshCollider);

namespace {

struct StoredTriangle {
    Vector3 vertices[3];
};
static_assert(sizeof(StoredTriangle) == 36, "a stored triangle is nine float32");

// One node record as the file holds it.
struct NodeRecord {
    Vector3 halfLengths;
    Vector3 position;
    std::vector<StoredTriangle> triangles;
    uint64_t childCount = 0;
};

// Half lengths, position and the two counts: the least a child record takes.
constexpr uint64_t kSmallestRecord = 12 + 12 + 8 + 8;

bool readRecord(std::istream& in, NodeRecord& record) {
    uint64_t triangleCount = 0;
    if (!readValue(in, record.halfLengths) || !readValue(in, record.position) || !readValue(in, triangleCount) ||
        !readArray(in, record.triangles, triangleCount) || !readValue(in, record.childCount))
        return false;
    return record.childCount <= bytesLeft(in) / kSmallestRecord;
}

// Every record of the tree, in the file's order (a node, then its children's subtrees); false
// when the stream does not hold them all or the tree nests too deeply.
bool readRecords(std::istream& in, std::vector<NodeRecord>& records) {
    // Children still to read under each node on the path from the root.
    std::vector<uint64_t> open;
    do {
        if (open.size() > MeshCollider::kMaxDepth)
            return false;
        NodeRecord& record = records.emplace_back();
        if (!readRecord(in, record))
            return false;
        if (!open.empty())
            --open.back();
        open.push_back(record.childCount);
        while (!open.empty() && open.back() == 0)
            open.pop_back();
    } while (!open.empty());
    return true;
}

// Builds the node from records[next] and its children from the records after it; returns the
// index past the subtree.
size_t buildNode(MeshColliderNode& node, Transform* parentBox, std::vector<NodeRecord>& records, size_t next) {
    NodeRecord& record = records[next++];
    node.bounds.setHalfLengths(record.halfLengths);
    node.bounds.attachAt(parentBox, record.position);
    node.triangles.resize(record.triangles.size());
    for (size_t i = 0; i < record.triangles.size(); ++i) {
        MeshTriangle& triangle = node.triangles[i];
        for (int v = 0; v < 3; ++v)
            triangle.vertices[v] = record.triangles[i].vertices[v];
        triangle.computePlane();
    }
    for (uint64_t i = 0; i < record.childCount; ++i) {
        node.children.push_back(std::make_unique<MeshColliderNode>());
        next = buildNode(*node.children.back(), &node.bounds.transform(), records, next);
    }
    return next;
}

void writeNode(std::ostream& out, MeshColliderNode& node) {
    writeValue(out, node.bounds.halfLengths);
    writeValue(out, node.bounds.transform().position);
    writeValue(out, static_cast<uint64_t>(node.triangles.size()));
    for (const MeshTriangle& triangle : node.triangles)
        for (const Vector3& vertex : triangle.vertices)
            writeValue(out, vertex);
    writeValue(out, static_cast<uint64_t>(node.children.size()));
    for (const auto& child : node.children)
        writeNode(out, *child);
}

} // namespace

void MeshCollider::update() {
    worldTransform();
    updateBoxes();
}

void MeshCollider::clear() {
    triangles.clear();
    children.clear();
}

ResourceState MeshCollider::readStream(std::istream& in, ResourceManager*) {
    std::vector<NodeRecord> records;
    if (!readRecords(in, records))
        return ResourceState::Refused;
    clear();
    buildNode(*this, nullptr, records, 0);
    return ResourceState::Loaded;
}

SaveStatus MeshCollider::writeStream(std::ostream& out, ResourceManager*) {
    writeNode(out, *this);
    return out.good() ? 1 : 2;
}

} // namespace tq
