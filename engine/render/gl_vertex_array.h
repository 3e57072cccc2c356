#pragma once

#include "engine/core/resource.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_section.h"
#include "engine/render/renderable_interface.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tq {

class MeshData;

// One OpenGL buffer of a vertex array. Sizes and strides are in bytes; a stride of 0 means the
// vertices are tightly packed, as glVertexAttribPointer reads it.
struct GLBufferRecord {
    uint32_t name = 0;
    uint32_t size = 0;
    uint32_t elementSize = 4;
    // GL_FLOAT, GL_INT or GL_UNSIGNED_INT.
    uint32_t type = 0;
    uint32_t usage = 0;
    // Unused for the index buffer.
    uint32_t stride = 0;
};

// Where the vertex shader finds one attribute: in which buffer of the array, at which location,
// with how many values per vertex, from which element of the buffer on.
struct VertexAttributeBinding {
    uint32_t buffer = 0;
    uint32_t location = 0;
    uint32_t components = 0;
    uint32_t offset = 0;
};

// Mesh geometry on the GPU: vertex buffers, at most one index buffer of 32-bit indices, the
// attribute bindings, the draw ranges over the indices, and the vertex array object tying them
// together. Loads from mesh data files (tag "LGVA", also "LMVA") or is filled in code.
//
// Every operation calls OpenGL on the calling thread's current context. Buffers are made when
// added, so an array may load on a loader thread's pooled context; the vertex array object,
// which contexts do not share, is made at the first draw, on the drawing thread. Bindings added
// after that first draw are not seen until the array is cleared.
//
// Mesh channels take fixed attribute locations, which vertex shaders declare: position 0,
// normal 1, texture coordinates 2, tangent 3, bitangent 4, colour 5, joint weights 6, joint
// indices 7; any other channel, and any further channel of an attribute already placed, takes
// the next location from 8 on.
//
// As a drawable it ignores the effect key. Indexed draws first add the range over every index
// when the array has none; the draws of an array without an index buffer are vertex draws, and
// its group draws draw nothing.
class GLVertexArray : public Resource, public RenderableInterface {
    TQ_RESOURCE_CLASS_TAG(GLVertexArray, "LGVA")

    GLVertexArray() = default;
    GLVertexArray(const GLVertexArray&) = delete;
    GLVertexArray& operator=(const GLVertexArray&) = delete;
    ~GLVertexArray() override;

    // True for "LGVA" and "LMVA".
    bool isType(TypeId id) const override;
    // Deletes the GL objects and forgets buffers, bindings and ranges; the default draw mode and
    // the state stay.
    void clear() override;
    // Builds from the mesh data the element describes; refused (and left as it was) when that
    // does not load.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Reads the whole container again, header included, as mesh data and builds from it.
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;

    // Adds a vertex buffer holding `count` values, `stride` values from one vertex to the next;
    // usage 0 is GL_STATIC_DRAW. Returns the buffer's name; 0 (nothing added) when the bytes do
    // not fit a 32-bit size.
    uint32_t addFloatBuffer(const float* data, uint64_t count, uint32_t stride, uint32_t usage);
    uint32_t addIntBuffer(const int32_t* data, uint64_t count, uint32_t stride);
    uint32_t addUintBuffer(const uint32_t* data, uint64_t count, uint32_t stride);
    // Makes the index buffer on the first call and replaces its contents on later ones. Returns
    // its name; 0 when no buffer could be made or the bytes do not fit a 32-bit size.
    uint32_t setIndexBuffer(const uint32_t* data, uint64_t count);
    // Binds the location to a vertex buffer of this array; `offset` counts elements. Returns the
    // buffer name, or 0 and records nothing when the array has no buffer of that name.
    uint32_t addAttribute(uint32_t buffer, uint32_t location, uint32_t components, uint32_t offset);
    // Gives the vertex buffer at the index room for `count` elements, with undefined contents.
    // Returns its name; 0 when the index is out of range.
    uint32_t resizeBuffer(size_t index, uint64_t count);
    void addRange(uint32_t label, uint32_t first, uint32_t count, uint32_t material);
    // Adds buffers, bindings and ranges for every channel and section of the mesh; meant for an
    // array without buffers. The mesh is not kept.
    void buildFromMeshData(const MeshData& mesh);

    // The vertex array object, made on the first call.
    uint32_t vao();

    void drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) override;
    void drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) override;
    void drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) override;
    void drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) override;
    // Per range: up to `count` indices from `first` indices into the range. Without an index
    // buffer: up to `count` vertices from vertex `first`.
    void drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) override;
    // The range of the index (nothing past the last); every vertex without an index buffer.
    void drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) override;
    void drawAll(RenderEffectKey key, uint32_t mode) override;
    // drawAll in the default draw mode.
    void draw(RenderEffectKey key) override;

    // The draws of the entries above for drawables that bind their own state before each draw
    // call (a renderable binds a material): `beforeDraw` gets the material slot of the range or
    // group about to be drawn, or no slot before the vertex draw of an array without an index
    // buffer. Each binds the vertex array object around its draws.
    using BeforeDraw = std::function<void(std::optional<uint32_t> slot)>;
    void drawAllWith(uint32_t mode, const BeforeDraw& beforeDraw);
    void drawSectionWith(uint32_t mode, uint32_t section, const BeforeDraw& beforeDraw);
    void drawRangeWith(uint32_t mode, uint32_t first, uint32_t count, const BeforeDraw& beforeDraw);
    void drawGroupsWith(uint32_t mode, std::span<const MeshDrawGroup> groups, const BeforeDraw& beforeDraw);

    bool indexed() const { return indexBuffer_.name != 0; }
    // Adds the range over every index when the array is indexed and has no range.
    void ensureRange();
    // The first vertex buffer's size over its stride (tightly packed for stride 0); 0 without
    // a vertex buffer.
    uint32_t vertexCount() const;
    uint32_t indexCount() const { return indexBuffer_.size / 4; }

    uint32_t defaultMode() const { return defaultMode_; }
    void setDefaultMode(uint32_t mode) { defaultMode_ = mode; }
    uint32_t vertexArrayObject() const { return vao_; }
    const GLBufferRecord& indexBuffer() const { return indexBuffer_; }
    const std::vector<GLBufferRecord>& vertexBuffers() const { return vertexBuffers_; }
    const std::vector<VertexAttributeBinding>& bindings() const { return bindings_; }
    const std::vector<MeshSection>& ranges() const { return ranges_; }

private:
    uint32_t addBuffer(const void* data, uint64_t count, uint32_t type, uint32_t stride, uint32_t usage);
    const GLBufferRecord* findBuffer(uint32_t name) const;
    void bindAttribute(const VertexAttributeBinding& binding) const;
    // The draw calls, made with the vertex array object bound; the index draws draw nothing
    // without an index buffer, so that no offset is ever read as a client pointer.
    void drawIndices(uint32_t mode, uint64_t first, uint32_t count) const;
    void drawVertices(uint32_t mode, uint32_t first, uint32_t count) const;
    void drawGroupIndices(uint32_t mode, const MeshDrawGroup& group) const;

    uint32_t vao_ = 0;
    uint32_t defaultMode_ = 4;
    GLBufferRecord indexBuffer_;
    std::vector<GLBufferRecord> vertexBuffers_;
    std::vector<VertexAttributeBinding> bindings_;
    std::vector<MeshSection> ranges_;
};

} // namespace tq
