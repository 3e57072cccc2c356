/*
 * Turns mesh data into OpenGL buffers and issues the draws over them. The add functions upload
 * each buffer at once and only record its attribute bindings; vao() replays those records into a
 * vertex array object the first time one is needed. The plain draw functions forward to the With
 * variants, which bind that object, call the caller's hook before each draw, draw ranges, groups
 * or plain vertices, and leave vertex array 0 bound. Clearing drops buffers, bindings and ranges
 * together, because bindings refer to buffers by GL name.
 */
#include "engine/render/gl_vertex_array.h"
#include "engine/core/log.h"

#include "engine/core/resource_type_registry.h"
#include "engine/platform/gl_current.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_data.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <istream>
#include <limits>
#include <optional>

namespace tq {

TQ_REGISTER_RESOURCE(GLVertexArray);

namespace {

// drawGroupIndices hands GL a whole array of offsets viewed as an array of pointers, which works
// only when both have the same width.
static_assert(sizeof(uint64_t) == sizeof(const void*), "byte offsets are passed to GL as pointers");

// Every buffer here holds 32-bit values. indexCount() in the header divides by a literal 4, so the
// two must change together.
constexpr uint32_t kElementSize = 4;
// Locations 0 to 7 belong to fixedLocation and to the joint index case in buildFromMeshData;
// counting from 8 keeps extra channels clear of them.
constexpr uint32_t kFirstFreeLocation = 8;

// The location a float channel takes when it is the first of its attribute; none for the
// attributes that always take the next free one.
std::optional<uint32_t> fixedLocation(MeshAttribute attribute) {
    switch (attribute) {
    case MeshAttribute::Position: return 0;
    case MeshAttribute::Normal: return 1;
    case MeshAttribute::UVCoord: return 2;
    case MeshAttribute::Tangent: return 3;
    case MeshAttribute::Bitangent: return 4;
    case MeshAttribute::Color: return 5;
    case MeshAttribute::JointWeights: return 6;
    case MeshAttribute::JointIndex: return 7;
    default: return std::nullopt;
    }
}

// The byte size of `count` elements, when it fits the 32-bit size of a buffer record.
std::optional<uint32_t> byteSize(uint64_t count) {
    // Dividing the limit avoids a product that could wrap: 1073741823 values pass and give
    // 4294967292 bytes, one more value is refused.
    if (count > std::numeric_limits<uint32_t>::max() / kElementSize) {
        logLine("GLVertexArray: a buffer of %llu values is too large; not made",
                    static_cast<unsigned long long>(count));
        return std::nullopt;
    }
    return static_cast<uint32_t>(count * kElementSize);
}

// The plain draw functions pass an empty hook, and calling an empty std::function would throw,
// hence the test.
void notify(const GLVertexArray::BeforeDraw& beforeDraw, std::optional<uint32_t> slot) {
    if (beforeDraw)
        beforeDraw(slot);
}

// With an index buffer bound, GL reads the pointer argument of a draw as a byte offset into it:
// index 6 becomes offset 24.
const void* byteOffset(uint64_t firstIndex) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex * kElementSize));
}

} // namespace

GLVertexArray::~GLVertexArray() { clear(); }

// Mesh data files are accepted as well, since both read functions parse their input through
// MeshData.
bool GLVertexArray::isType(TypeId id) const { return id == kTypeId || id == MeshData::kTypeId; }

void GLVertexArray::clear() {
    // When GL objects cannot be deleted here, their names are dropped without a GL call. The
    // deletes below then find only zeros and an empty list, and the rest of the reset still runs.
    if ((vao_ || indexBuffer_.name || !vertexBuffers_.empty()) && !canDeleteGlObjects()) {
        vao_ = 0;
        indexBuffer_ = {};
        vertexBuffers_.clear();
    }
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
    if (indexBuffer_.name)
        glDeleteBuffers(1, &indexBuffer_.name);
    for (const GLBufferRecord& buffer : vertexBuffers_)
        if (buffer.name)
            glDeleteBuffers(1, &buffer.name);
    // A zero vao_ makes the next vao() call build a new object from whatever bindings exist by
    // then.
    vao_ = 0;
    indexBuffer_ = {};
    vertexBuffers_.clear();
    bindings_.clear();
    ranges_.clear();
}

ResourceState GLVertexArray::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    // Parsing into a local mesh first means a refused element leaves the current buffers and
    // ranges untouched; clear() runs only once the load has succeeded.
    MeshData mesh;
    if (mesh.loadFromXml(element, manager) != ResourceState::Loaded)
        return ResourceState::Refused;
    clear();
    buildFromMeshData(mesh);
    return ResourceState::Loaded;
}

ResourceState GLVertexArray::readStream(std::istream& in, ResourceManager* manager) {
    // The mesh reads the header that the resource base has just consumed once more.
    in.clear();
    // Steps back over five header bytes, so the stream must be seekable. The flags are cleared
    // first because seekg does not move a stream whose fail bit is set.
    in.seekg(-5, std::ios::cur);
    MeshData mesh;
    if (mesh.loadFromStream(in, manager) != ResourceState::Loaded)
        return ResourceState::Refused;
    clear();
    buildFromMeshData(mesh);
    return ResourceState::Loaded;
}

uint32_t GLVertexArray::addFloatBuffer(const float* data, uint64_t count, uint32_t stride, uint32_t usage) {
    return addBuffer(data, count, GL_FLOAT, stride, usage ? usage : GL_STATIC_DRAW);
}

uint32_t GLVertexArray::addIntBuffer(const int32_t* data, uint64_t count, uint32_t stride) {
    return addBuffer(data, count, GL_INT, stride, GL_STATIC_DRAW);
}

uint32_t GLVertexArray::addUintBuffer(const uint32_t* data, uint64_t count, uint32_t stride) {
    return addBuffer(data, count, GL_UNSIGNED_INT, stride, GL_STATIC_DRAW);
}

// Shared by the three typed add functions. Count and stride arrive in values and are stored in
// bytes, so a stride of 3 is recorded as 12. Null data reserves storage with undefined contents. A
// failure returns 0 before anything is recorded.
uint32_t GLVertexArray::addBuffer(const void* data, uint64_t count, uint32_t type, uint32_t stride, uint32_t usage) {
    const std::optional<uint32_t> size = byteSize(count);
    if (!size)
        return 0;
    GLBufferRecord buffer{0, *size, kElementSize, type, usage, stride * kElementSize};
    glGenBuffers(1, &buffer.name);
    if (!buffer.name)
        return 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    glBufferData(GL_ARRAY_BUFFER, buffer.size, data, usage);
    vertexBuffers_.push_back(buffer);
    // One successful buffer is enough to mark the resource loaded, so arrays filled from code need
    // no separate step.
    setState(ResourceState::Loaded);
    return buffer.name;
}

uint32_t GLVertexArray::setIndexBuffer(const uint32_t* data, uint64_t count) {
    const std::optional<uint32_t> size = byteSize(count);
    if (!size)
        return 0;
    // Later calls keep the existing name, so a vertex array object that already refers to the
    // index buffer stays valid when the contents are replaced.
    if (!indexBuffer_.name) {
        glGenBuffers(1, &indexBuffer_.name);
        if (!indexBuffer_.name)
            return 0;
    }
    indexBuffer_ = {indexBuffer_.name, *size, kElementSize, GL_UNSIGNED_INT, GL_STATIC_DRAW, 0};
    // Uploads through GL_ARRAY_BUFFER on purpose: the GL_ELEMENT_ARRAY_BUFFER binding is part of
    // the bound vertex array object, so using it here would change whichever object happens to be
    // bound.
    glBindBuffer(GL_ARRAY_BUFFER, indexBuffer_.name);
    glBufferData(GL_ARRAY_BUFFER, indexBuffer_.size, data, GL_STATIC_DRAW);
    return indexBuffer_.name;
}

uint32_t GLVertexArray::addAttribute(uint32_t buffer, uint32_t location, uint32_t components, uint32_t offset) {
    // The lookup also turns away the 0 that a failed add returns, because only nonzero names are
    // stored. Callers can therefore chain the two calls without checking.
    if (!findBuffer(buffer))
        return 0;
    bindings_.push_back({buffer, location, components, offset});
    return buffer;
}

uint32_t GLVertexArray::resizeBuffer(size_t index, uint64_t count) {
    if (index >= vertexBuffers_.size())
        return 0;
    const std::optional<uint32_t> size = byteSize(count);
    if (!size)
        return 0;
    GLBufferRecord& buffer = vertexBuffers_[index];
    buffer.size = *size;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    // Allocates new storage under the same name with the buffer's original usage. The old contents
    // are lost, but attribute pointers already set up in the vertex array object still refer to
    // this buffer.
    glBufferData(GL_ARRAY_BUFFER, buffer.size, nullptr, buffer.usage);
    return buffer.name;
}

void GLVertexArray::addRange(uint32_t label, uint32_t first, uint32_t count, uint32_t material) {
    ranges_.push_back({label, first, count, material});
}

void GLVertexArray::buildFromMeshData(const MeshData& mesh) {
    uint32_t nextFree = kFirstFreeLocation;
    std::vector<MeshAttribute> placed;
    for (const MeshChannel& channel : mesh.floatChannels) {
        // Only the first float channel of an attribute gets its fixed location. With two UVCoord
        // channels, the first goes to 2 and the second, if nothing else took a free location, to
        // 8.
        std::optional<uint32_t> location;
        if (std::find(placed.begin(), placed.end(), channel.attribute) == placed.end())
            location = fixedLocation(channel.attribute);
        placed.push_back(channel.attribute);
        const uint32_t buffer =
            addFloatBuffer(channel.values.data(), channel.values.size(), channel.components, GL_STATIC_DRAW);
        // Each channel has a buffer to itself, so the stride equals the component count and the
        // offset is 0. nextFree advances only when no fixed location applies.
        addAttribute(buffer, location ? *location : nextFree++, channel.components, 0);
    }
    for (const MeshIntChannel& channel : mesh.intChannels) {
        const uint32_t buffer = addIntBuffer(channel.values.data(), channel.values.size(), channel.components);
        addAttribute(buffer, nextFree++, channel.components, 0);
    }
    bool jointIndicesPlaced = false;
    for (const MeshUintChannel& channel : mesh.uintChannels) {
        // Face indices become the index buffer and use up no attribute location. A second such
        // channel would replace the contents of the first.
        if (channel.attribute == MeshAttribute::FaceIndex) {
            setIndexBuffer(channel.values.data(), channel.values.size());
            continue;
        }
        // Among the unsigned channels, the first joint index channel takes location 7 and further
        // ones take the next free location.
        const bool joints = channel.attribute == MeshAttribute::JointIndex && !jointIndicesPlaced;
        jointIndicesPlaced = jointIndicesPlaced || channel.attribute == MeshAttribute::JointIndex;
        const uint32_t buffer = addUintBuffer(channel.values.data(), channel.values.size(), channel.components);
        addAttribute(buffer, joints ? 7 : nextFree++, channel.components, 0);
    }
    for (const MeshSection& section : mesh.sections)
        addRange(section.label, section.start, section.count, section.material);
    setState(ResourceState::Loaded);
}

// Building is delayed until a caller asks, so all bindings recorded before that are included.
// Later calls return the stored name without looking at the bindings again.
uint32_t GLVertexArray::vao() {
    if (vao_)
        return vao_;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    for (const VertexAttributeBinding& binding : bindings_)
        bindAttribute(binding);
    // The vertex array object remembers the element buffer binding, so this must happen while it
    // is bound. It is unbound afterwards so that later element buffer bindings do not alter it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.name);
    glBindVertexArray(0);
    return vao_;
}

void GLVertexArray::bindAttribute(const VertexAttributeBinding& binding) const {
    const GLBufferRecord* buffer = findBuffer(binding.buffer);
    if (!buffer)
        return;
    // The attribute pointer calls capture the buffer bound to GL_ARRAY_BUFFER at that moment, so
    // each binding must bind its own buffer first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
    // Binding offsets count elements while GL wants bytes: offset 3 becomes 12.
    const auto* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(buffer->elementSize) * binding.offset);
    const auto components = static_cast<GLint>(binding.components);
    const auto stride = static_cast<GLsizei>(buffer->stride);
    if (buffer->type == GL_FLOAT || buffer->type == GL_DOUBLE)
        glVertexAttribPointer(binding.location, components, buffer->type, GL_FALSE, stride, offset);
    else
        glVertexAttribIPointer(binding.location, components, buffer->type, stride, offset);
    glEnableVertexAttribArray(binding.location);
}

const GLBufferRecord* GLVertexArray::findBuffer(uint32_t name) const {
    const auto found = std::find_if(vertexBuffers_.begin(), vertexBuffers_.end(),
                                    [name](const GLBufferRecord& buffer) { return buffer.name == name; });
    // Points into vertexBuffers_, so the result is valid only until that vector changes.
    return found == vertexBuffers_.end() ? nullptr : &*found;
}

void GLVertexArray::drawGroups(RenderEffectKey, uint32_t mode, const MeshCullingRecord& record) {
    // The record's group count may differ from the length of its vector; taking the smaller keeps
    // the span inside the vector.
    const uint64_t used = std::min<uint64_t>(record.groupCount, record.groups.size());
    drawGroupsWith(mode, std::span(record.groups).first(used), {});
}

void GLVertexArray::drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) {
    drawGroups(key, GL_TRIANGLES, record);
}

void GLVertexArray::drawGroup(RenderEffectKey, uint32_t mode, const MeshDrawGroup& group) {
    drawGroupsWith(mode, std::span(&group, 1), {});
}

void GLVertexArray::drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) {
    drawGroup(key, GL_TRIANGLES, group);
}

void GLVertexArray::drawRange(RenderEffectKey, uint32_t mode, uint32_t first, uint32_t count) {
    drawRangeWith(mode, first, count, {});
}

void GLVertexArray::drawSection(RenderEffectKey, uint32_t mode, uint32_t section) {
    drawSectionWith(mode, section, {});
}

void GLVertexArray::drawAll(RenderEffectKey, uint32_t mode) { drawAllWith(mode, {}); }

void GLVertexArray::draw(RenderEffectKey key) { drawAll(key, defaultMode_); }

// vao() leaves array 0 bound when it has just built the object, so its result is bound here
// afterwards. The hook runs while the object is bound and must leave it bound for the draw that
// follows.
void GLVertexArray::drawAllWith(uint32_t mode, const BeforeDraw& beforeDraw) {
    glBindVertexArray(vao());
    ensureRange();
    if (!indexed()) {
        notify(beforeDraw, std::nullopt);
        drawVertices(mode, 0, vertexCount());
    } else {
        for (const MeshSection& range : ranges_) {
            notify(beforeDraw, range.material);
            drawIndices(mode, range.start, range.count);
        }
    }
    glBindVertexArray(0);
}

void GLVertexArray::drawSectionWith(uint32_t mode, uint32_t section, const BeforeDraw& beforeDraw) {
    glBindVertexArray(vao());
    ensureRange();
    if (!indexed()) {
        notify(beforeDraw, std::nullopt);
        drawVertices(mode, 0, vertexCount());
    } else if (section < ranges_.size()) {
        notify(beforeDraw, ranges_[section].material);
        drawIndices(mode, ranges_[section].start, ranges_[section].count);
    }
    glBindVertexArray(0);
}

void GLVertexArray::drawRangeWith(uint32_t mode, uint32_t first, uint32_t count, const BeforeDraw& beforeDraw) {
    glBindVertexArray(vao());
    ensureRange();
    if (!indexed()) {
        notify(beforeDraw, std::nullopt);
        drawVertices(mode, first, std::min(count, vertexCount()));
    } else {
        // The request is applied to every range in turn: with first 6 and count 12, a range
        // starting at 100 with 36 indices draws 12 indices from 106. The sum is made in 64 bits so
        // that it cannot wrap.
        for (const MeshSection& range : ranges_) {
            notify(beforeDraw, range.material);
            drawIndices(mode, uint64_t{range.start} + first, std::min(count, range.count));
        }
    }
    glBindVertexArray(0);
}

// Groups carry their own offsets and counts, so no range is needed here. The low 32 bits of a
// group's key are what the hook receives as the slot.
void GLVertexArray::drawGroupsWith(uint32_t mode, std::span<const MeshDrawGroup> groups, const BeforeDraw& beforeDraw) {
    glBindVertexArray(vao());
    for (const MeshDrawGroup& group : groups) {
        notify(beforeDraw, static_cast<uint32_t>(group.key));
        drawGroupIndices(mode, group);
    }
    glBindVertexArray(0);
}

void GLVertexArray::ensureRange() {
    // The added range is stored, so it keeps the index count of that moment until the ranges are
    // cleared.
    if (indexed() && ranges_.empty())
        addRange(0, 0, indexCount(), 0);
}

uint32_t GLVertexArray::vertexCount() const {
    if (vertexBuffers_.empty())
        return 0;
    const GLBufferRecord& buffer = vertexBuffers_.front();
    uint32_t stride = buffer.stride;
    if (stride == 0) {
        // Tightly packed: one vertex is the values its attribute reads.
        const auto binding = std::find_if(bindings_.begin(), bindings_.end(),
                                          [&](const VertexAttributeBinding& b) { return b.buffer == buffer.name; });
        // A 48-byte float buffer bound with 3 components has 12-byte vertices, giving 4. Without a
        // binding, each value counts as one vertex.
        stride = buffer.elementSize * (binding == bindings_.end() ? 1 : binding->components);
    }
    return stride ? buffer.size / stride : 0;
}

void GLVertexArray::drawIndices(uint32_t mode, uint64_t first, uint32_t count) const {
    // Skipping a zero count avoids an empty GL call, and the index buffer test keeps the offset
    // from being taken for a memory address.
    if (indexed() && count)
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, byteOffset(first));
}

void GLVertexArray::drawVertices(uint32_t mode, uint32_t first, uint32_t count) const {
    if (count)
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

void GLVertexArray::drawGroupIndices(uint32_t mode, const MeshDrawGroup& group) const {
    // Counts and offsets are parallel; a group whose vectors disagree draws the pairs it has.
    const size_t draws = std::min(group.byteOffsets.size(), group.indexCounts.size());
    if (!indexed() || draws == 0)
        return;
    // Submits all pairs of the group in one call. The offsets are already in bytes, so they are
    // not scaled as in drawIndices.
    glMultiDrawElements(mode, group.indexCounts.data(), GL_UNSIGNED_INT,
                        reinterpret_cast<const void* const*>(group.byteOffsets.data()), static_cast<GLsizei>(draws));
}

} // namespace tq
