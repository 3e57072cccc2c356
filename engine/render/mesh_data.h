#pragma once

#include "engine/animation/skeleton.h"
#include "engine/core/resource.h"
#include "engine/render/mesh_section.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tq {

// What the values of a channel are. Files may carry any number; the named ones are those the
// engine knows ("MA_Position" ... "MA_JointIndex" in XML).
enum class MeshAttribute : uint32_t {
    Position = 0,
    Color = 1,
    Normal = 2,
    // Several sets may coexist: the first channel in list order is set 0, the next set 1, ...
    UVCoord = 3,
    Tangent = 4,
    Bitangent = 5,
    // Three indices per triangle; becomes the index buffer.
    FaceIndex = 6,
    JointWeights = 7,
    JointIndex = 8,
};

// The attribute of an XML label: an exact, case-sensitive match of one of the nine labels;
// any other text is a position.
MeshAttribute meshAttributeFromName(std::string_view label);

// One per-vertex array: `components` values per vertex ("stride" in XML), vertex after vertex.
template <class T>
struct MeshChannelT {
    MeshAttribute attribute = MeshAttribute::Position;
    uint32_t components = 0;
    std::vector<T> values;
};
using MeshChannel = MeshChannelT<float>;
using MeshIntChannel = MeshChannelT<int32_t>;
using MeshUintChannel = MeshChannelT<uint32_t>;

// Geometry on the CPU side, a resource with the tag "LMVA" (files tagged "LGVA", the vertex
// array's tag, carry the same body and load too): channels of floats, signed and unsigned
// integers, index sections with a material slot each, and the skeleton a skinned mesh is bound
// to (empty otherwise). A vertex array is built from it; the primitives fill it in code.
//
// Lists keep their channels in the order read or added; the n-th channel of an attribute is the
// n-th in list order. The same attribute may appear in several lists.
//
// Binary body (little-endian): per list (float, int, uint) a u32 channel count, then per channel
// u32 attribute, u32 components, u64 value count (numbers, not vertices) and the values as 32-bit
// numbers; a u32 section count and the sections (16 bytes each); then a whole nested skeleton
// container: "SKEL", a zero byte and the skeleton's body.
// XML: "section" elements (attributes "label", "start", "count", "material"), "channel" elements
// (attributes "label", "stride" and "type" "float", "int" or "uint"; the values as text) and a
// "skeleton" element, in any order.
class MeshData : public Resource {
    TQ_RESOURCE_CLASS_TAG(MeshData, "LMVA")

public:
    std::vector<MeshChannel> floatChannels;
    std::vector<MeshIntChannel> intChannels;
    // The face index channel lives here.
    std::vector<MeshUintChannel> uintChannels;
    std::vector<MeshSection> sections;
    Skeleton skeleton;

    MeshData() = default;
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;

    // Appends a float channel with room for `reserve` values and returns it; pointers to float
    // channels taken before may move.
    MeshChannel* addChannel(MeshAttribute attribute, uint64_t reserve, uint32_t components);
    // The n-th float channel (from 0) of the attribute, or null.
    MeshChannel* findChannel(MeshAttribute attribute, size_t n);
    MeshChannel* positionChannel() { return findChannel(MeshAttribute::Position, 0); }
    MeshChannel* normalChannel() { return findChannel(MeshAttribute::Normal, 0); }
    // The first uint channel of face indices, or null.
    MeshUintChannel* faceIndexChannel();
    // Channels of the attribute in all three lists; floatCount, when given, gets the float ones.
    size_t countChannels(MeshAttribute attribute, size_t* floatCount) const;
    void addSection(uint32_t label, uint32_t start, uint32_t count, uint32_t material);

    // Area-weighted vertex normals from the triangles, replacing the first normal channel's values
    // or appending a normal channel. False, with nothing changed, without positions or face
    // indices, or when they cannot be read as triangles over x, y, z positions (a face index past
    // the vertices is refused with a log line). A vertex no triangle uses gets a zero normal.
    bool generateNormals();
    // Appends a tangent and a bitangent channel for texture-coordinate set `set`: per vertex, the
    // summed triangle tangents made orthogonal to the first normal channel and normalised, and the
    // summed bitangents as they are. Nothing happens without positions, face indices, normals or
    // that set, or when the channels hold too few values for the vertices the indices reach.
    void generateTangents(size_t set);
    // Normals when there is no normal channel, then tangents for every texture-coordinate set;
    // each run appends tangent channels anew.
    void generateNormalsAndTangents();
    // Drops the channels of any list that hold no value and trims the others' storage.
    void compact();

    // True for "LMVA" and "LGVA".
    bool isType(TypeId id) const override;
    // Empties the channel lists and the sections; the skeleton stays.
    void clear() override;
    // Replaces the contents; incomplete elements are skipped, a channel's values end at the first
    // text that does not read as its type. Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Replaces the contents. Refused when the body ends early (keeping what was read, a channel
    // with the values the file held), or when a nested skeleton with a proper header does not
    // read; a nested container of another tag leaves the skeleton empty.
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;
    // Compacts, then writes the body with the skeleton's header: 1, or 2 when the stream failed.
    SaveStatus writeStream(std::ostream& out, ResourceManager* manager) override;
    // There is no XML form to write: compacts and returns 0.
    SaveStatus writeXml(std::ostream& out, ResourceManager* manager) override;

private:
    ResourceState readSkeleton(std::istream& in);
};

} // namespace tq
