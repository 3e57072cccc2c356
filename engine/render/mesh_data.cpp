/*
 * Fills, extends, trims and saves the CPU-side arrays of a mesh. Both readers empty the channel
 * lists and sections and then append to them; both writers compact the lists first. The normal and
 * tangent generators go through checkedTriangles, which views positions and indices in place and
 * refuses out-of-range indices before a vertex is read. Channels lie in their vectors by value, so
 * appending or compacting may move them, and a generator is done with its views of old channels
 * before it adds one. Tangents need normals, so generateNormalsAndTangents sees to those first.
 */
#include "engine/render/mesh_data.h"

#include "engine/core/binary_stream.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/vector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <sstream>

namespace tq {

TQ_REGISTER_RESOURCE(MeshData);

namespace {

// Kept in the order of the MeshAttribute values, because meshAttributeFromName casts the position
// found here straight to the enum.
constexpr std::array<std::string_view, 9> kAttributeLabels = {
    "MA_Position", "MA_Color", "MA_Normal", "MA_UVCoord", "MA_Tangent",
    "MA_Bitangent", "MA_FaceIndex", "MA_JointWeights", "MA_JointIndex"};

constexpr TypeId kVertexArrayTag = makeTag("LGVA");

// The triangles of a mesh over its positions, once checked that every index names a vertex and
// every vertex has x, y and z, so that the generators read only values that exist.
struct Triangles {
    // Both arrays are references into the mesh's channels, so this view must not be used once a
    // channel was added to or removed from their lists.
    const std::vector<float>& positions;
    uint32_t positionStep;
    uint64_t vertexCount;
    const std::vector<uint32_t>& indices;
    uint32_t indexStep;

    Vector3 position(uint32_t vertex) const {
        const float* p = &positions[static_cast<size_t>(vertex) * positionStep];
        return {p[0], p[1], p[2]};
    }

    // Calls visit(i0, i1, i2) for each triangle: the first three values of each step.
    template <class Visit>
    void forEach(Visit visit) const {
        // Steps by the channel's components but needs only three values to go on, so a cut-off
        // triangle at the end is left out: 7 indices in steps of 3 give the triangles at 0 and 3,
        // and 6 is not visited.
        for (size_t k = 0; k + 3 <= indices.size(); k += indexStep)
            visit(indices[k], indices[k + 1], indices[k + 2]);
    }

    // With 8 vertices, index 7 fits and 8 does not. Without faces the result is true.
    bool indicesFit() const {
        bool fit = true;
        forEach([&](uint32_t a, uint32_t b, uint32_t c) { fit = fit && std::max({a, b, c}) < vertexCount; });
        return fit;
    }
};

std::optional<Triangles> checkedTriangles(MeshData& mesh) {
    const MeshChannel* positions = mesh.positionChannel();
    const MeshUintChannel* faces = mesh.faceIndexChannel();
    // At least three components each: this also keeps the division below from a zero divisor and
    // forEach from a zero step, which would not end.
    if (!positions || !faces || positions->components < 3 || faces->components < 3)
        return std::nullopt;
    // The vertex count rounds down, so a last vertex lacking some of its values does not count and
    // an index naming it is refused.
    Triangles triangles{positions->values, positions->components, positions->values.size() / positions->components,
                        faces->values, faces->components};
    if (!triangles.indicesFit()) {
        logLine("MeshData: a face index reaches past the %llu vertices of \"%s\"; nothing generated",
                    static_cast<unsigned long long>(triangles.vertexCount), mesh.getPath().c_str());
        return std::nullopt;
    }
    return triangles;
}

// Indexes without a check of its own; the sums must have one entry per vertex and the indices must
// have passed indicesFit.
void addTo(std::vector<Vector3>& sums, uint32_t a, uint32_t b, uint32_t c, const Vector3& value) {
    sums[a] += value;
    sums[b] += value;
    sums[c] += value;
}

std::vector<float> flatten(const std::vector<Vector3>& vectors) {
    std::vector<float> values;
    values.reserve(vectors.size() * 3);
    for (const Vector3& v : vectors)
        values.insert(values.end(), {v.x, v.y, v.z});
    return values;
}

// The numbers of the element's text (its first child, when that is text) up to the first that
// does not read as T.
template <class T>
std::vector<T> textValues(const tinyxml2::XMLElement* element) {
    std::vector<T> values;
    const tinyxml2::XMLNode* first = element->FirstChild();
    if (!first || !first->ToText())
        return values;
    std::istringstream in(first->Value());
    T value{};
    // The first failed extraction ends the loop, so for integers the text "1 2 x 4" yields 1 and
    // 2.
    while (in >> value)
        values.push_back(value);
    return values;
}

// An attribute that is absent or does not read as a number leaves the value at 0.
uint32_t unsignedAttribute(const tinyxml2::XMLElement* element, const char* name) {
    unsigned value = 0;
    element->QueryUnsignedAttribute(name, &value);
    return value;
}

template <class T>
void appendXmlChannel(std::vector<MeshChannelT<T>>& list, const tinyxml2::XMLElement* element) {
    MeshChannelT<T>& channel = list.emplace_back();
    channel.attribute = meshAttributeFromName(element->Attribute("label"));
    channel.components = unsignedAttribute(element, "stride");
    channel.values = textValues<T>(element);
}

// Reads the values the stream holds, up to count; false when it held fewer.
template <BinaryValue T>
bool readHeldValues(std::istream& in, std::vector<T>& values, uint64_t count) {
    // The count comes from the file, so it is capped by the bytes really left before it sizes the
    // read: a count of 1000 with 40 bytes left reads 10 four-byte values and reports false.
    const uint64_t held = std::min(count, bytesLeft(in) / sizeof(T));
    return readArray(in, values, held) && held == count;
}

// Appends the list's channels one by one; false at the first that comes up short, which stays
// with the values the stream held.
template <class T>
bool readChannels(std::istream& in, std::vector<MeshChannelT<T>>& list) {
    uint32_t count = 0;
    if (!readValue(in, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Appended before its fields are read, so a channel that breaks off stays in the list with
        // what it got.
        MeshChannelT<T>& channel = list.emplace_back();
        uint64_t valueCount = 0;
        if (!readValue(in, channel.attribute) || !readValue(in, channel.components) || !readValue(in, valueCount) ||
            !readHeldValues(in, channel.values, valueCount))
            return false;
    }
    return true;
}

bool readSections(std::istream& in, std::vector<MeshSection>& sections) {
    uint32_t count = 0;
    if (!readValue(in, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Unlike a channel, a section is read aside and joins the list only when complete.
        MeshSection section;
        if (!readValue(in, section))
            return false;
        sections.push_back(section);
    }
    return true;
}

// Field order and widths must match readChannels, including the value count widened to 64 bits.
template <class T>
void writeChannels(std::ostream& out, const std::vector<MeshChannelT<T>>& list) {
    writeValue(out, static_cast<uint32_t>(list.size()));
    for (const MeshChannelT<T>& channel : list) {
        writeValue(out, channel.attribute);
        writeValue(out, channel.components);
        writeValue(out, static_cast<uint64_t>(channel.values.size()));
        writeArray(out, channel.values);
    }
}

// Erasing shifts the channels behind the erased ones, so pointers to channels of this list must be
// looked up again afterwards.
template <class T>
void compactList(std::vector<MeshChannelT<T>>& list) {
    std::erase_if(list, [](const MeshChannelT<T>& channel) { return channel.values.empty(); });
    for (MeshChannelT<T>& channel : list)
        channel.values.shrink_to_fit();
}

template <class T>
size_t countIn(const std::vector<MeshChannelT<T>>& list, MeshAttribute attribute) {
    return static_cast<size_t>(std::count_if(list.begin(), list.end(),
                                              [&](const MeshChannelT<T>& c) { return c.attribute == attribute; }));
}

// Whether the next five bytes are a skeleton's container header; the read position stays.
bool nextIsSkeletonHeader(std::istream& in) {
    const std::streampos start = in.tellg();
    TypeId tag = 0;
    char zero = 1;
    const bool header = readValue(in, tag) && readValue(in, zero) && tag == Skeleton::kTypeId && zero == 0;
    // A stream shorter than five bytes has its fail bit set by now, and seekg would not move it
    // back until that is cleared.
    in.clear();
    in.seekg(start);
    return header;
}

} // namespace

MeshAttribute meshAttributeFromName(std::string_view label) {
    const auto found = std::find(kAttributeLabels.begin(), kAttributeLabels.end(), label);
    // The distance from the start of the table is the attribute's number: "MA_Normal" is found at
    // 2, which is MeshAttribute::Normal.
    return found == kAttributeLabels.end() ? MeshAttribute::Position
                                           : static_cast<MeshAttribute>(found - kAttributeLabels.begin());
}

MeshChannel* MeshData::addChannel(MeshAttribute attribute, uint64_t reserve, uint32_t components) {
    MeshChannel& channel = floatChannels.emplace_back();
    channel.attribute = attribute;
    channel.components = components;
    channel.values.reserve(static_cast<size_t>(reserve));
    return &channel;
}

MeshChannel* MeshData::findChannel(MeshAttribute attribute, size_t n) {
    for (MeshChannel& channel : floatChannels)
        if (channel.attribute == attribute && n-- == 0)
            return &channel;
    return nullptr;
}

MeshUintChannel* MeshData::faceIndexChannel() {
    for (MeshUintChannel& channel : uintChannels)
        if (channel.attribute == MeshAttribute::FaceIndex)
            return &channel;
    return nullptr;
}

size_t MeshData::countChannels(MeshAttribute attribute, size_t* floatCount) const {
    // Counted apart from the other lists because findChannel reaches float channels only;
    // floatCount may be null.
    const size_t floats = countIn(floatChannels, attribute);
    if (floatCount)
        *floatCount = floats;
    return floats + countIn(intChannels, attribute) + countIn(uintChannels, attribute);
}

void MeshData::addSection(uint32_t label, uint32_t start, uint32_t count, uint32_t material) {
    sections.push_back({label, start, count, material});
}

bool MeshData::generateNormals() {
    const std::optional<Triangles> triangles = checkedTriangles(*this);
    if (!triangles)
        return false;
    std::vector<Vector3> sums(static_cast<size_t>(triangles->vertexCount));
    triangles->forEach([&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector3 p0 = triangles->position(a);
        // The cross product is left unnormalised: its length is twice the triangle's area, which
        // gives large triangles their greater weight in the sum. The corner order decides which
        // side the normal points to.
        addTo(sums, a, b, c, cross(triangles->position(b) - p0, triangles->position(c) - p0));
    });
    for (Vector3& sum : sums)
        sum = normalize(sum);
    // Looked up only now that the triangles are no longer needed: addChannel may move the float
    // channels, and the position view with them.
    MeshChannel* normals = normalChannel();
    if (!normals)
        normals = addChannel(MeshAttribute::Normal, 0, 3);
    // The values are three per vertex now, whatever the channel held before.
    normals->components = 3;
    normals->values = flatten(sums);
    return true;
}

// Solves each triangle's edges for the directions in which u and v grow, sums them per vertex, and
// then fits the tangents to the normals. The work is done in local arrays, so the mesh changes
// only in the last two statements.
void MeshData::generateTangents(size_t set) {
    const MeshChannel* normals = normalChannel();
    const MeshChannel* uvs = findChannel(MeshAttribute::UVCoord, set);
    if (!normals || !uvs || !positionChannel() || !faceIndexChannel())
        return;
    const std::optional<Triangles> triangles = checkedTriangles(*this);
    const uint64_t vertices = triangles ? triangles->vertexCount : 0;
    // Every vertex needs its own texture coordinate and normal, since the indices were checked
    // against the positions alone and are used on all three arrays.
    if (!triangles || uvs->components < 2 || uvs->values.size() / uvs->components < vertices ||
        normals->values.size() / 3 < vertices)
        return;
    const auto uv = [&](uint32_t vertex) {
        const float* p = &uvs->values[static_cast<size_t>(vertex) * uvs->components];
        return Vector2{p[0], p[1]};
    };
    std::vector<Vector3> tangents(static_cast<size_t>(vertices));
    std::vector<Vector3> bitangents(static_cast<size_t>(vertices));
    triangles->forEach([&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector3 p0 = triangles->position(a);
        const Vector3 e1 = triangles->position(b) - p0;
        const Vector3 e2 = triangles->position(c) - p0;
        const Vector2 t0 = uv(a);
        const Vector2 d1 = uv(b) - t0;
        // The edges satisfy e1 = T * d1.x + B * d1.y and e2 = T * d2.x + B * d2.y; the lines below
        // invert that 2x2 system. With d1 = (2, 0) and d2 = (0, 1), r is 1/2, so T = e1 / 2 and B
        // = e2.
        const Vector2 d2 = uv(c) - t0;
        // A degenerate mapping (zero denominator) gives infinities, as the mapping asks.
        const float r = 1.0f / (d2.y * d1.x - d1.y * d2.x);
        addTo(tangents, a, b, c, (e1 * d2.y - e2 * d1.y) * r);
        addTo(bitangents, a, b, c, (e2 * d1.x - e1 * d2.x) * r);
    });
    for (size_t v = 0; v < tangents.size(); ++v) {
        const float* n = &normals->values[v * 3];
        const Vector3 normal{n[0], n[1], n[2]};
        // Takes away the part along the normal, which must have unit length for this: a sum of (3,
        // 0, 4) with normal (0, 0, 1) becomes (3, 0, 0) and then (1, 0, 0).
        tangents[v] = normalize(tangents[v] - normal * dot(normal, tangents[v]));
    }
    // From here on the normal and texture-coordinate pointers may dangle, because adding a channel
    // can move the list. Each returned pointer is likewise used at once, before the next call.
    addChannel(MeshAttribute::Tangent, 0, 3)->values = flatten(tangents);
    addChannel(MeshAttribute::Bitangent, 0, 3)->values = flatten(bitangents);
}

void MeshData::generateNormalsAndTangents() {
    // The result can be ignored: if no normals came of it, there is still no normal channel and
    // generateTangents returns at once.
    if (!normalChannel())
        generateNormals();
    // Only float channels count, as generateTangents looks its set up among those. The number
    // holds through the loop, which appends tangents and bitangents but no texture coordinates.
    const size_t sets = countIn(floatChannels, MeshAttribute::UVCoord);
    for (size_t set = 0; set < sets; ++set)
        generateTangents(set);
}

void MeshData::compact() {
    compactList(floatChannels);
    compactList(intChannels);
    compactList(uintChannels);
}

// The second tag lets files marked as vertex arrays, whose body is the same, load as mesh data.
bool MeshData::isType(TypeId id) const { return id == kTypeId || id == kVertexArrayTag; }

void MeshData::clear() {
    floatChannels.clear();
    intChannels.clear();
    uintChannels.clear();
    sections.clear();
}

ResourceState MeshData::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    clear();
    for (const auto* e = element->FirstChildElement("section"); e; e = e->NextSiblingElement("section")) {
        // All four attributes must be present, but one that is present and not numeric still gives
        // 0.
        if (!e->Attribute("label") || !e->Attribute("start") || !e->Attribute("count") || !e->Attribute("material"))
            continue;
        addSection(unsignedAttribute(e, "label"), unsignedAttribute(e, "start"), unsignedAttribute(e, "count"),
                   unsignedAttribute(e, "material"));
    }
    for (const auto* e = element->FirstChildElement("channel"); e; e = e->NextSiblingElement("channel")) {
        const char* type = e->Attribute("type");
        // The label check also guards meshAttributeFromName, whose string_view cannot be made from
        // a null pointer.
        if (!e->Attribute("label") || !e->Attribute("stride") || !type)
            continue;
        // The type is compared exactly; a channel with any other type is skipped without a
        // message.
        if (std::strcmp(type, "float") == 0)
            appendXmlChannel(floatChannels, e);
        else if (std::strcmp(type, "int") == 0)
            appendXmlChannel(intChannels, e);
        else if (std::strcmp(type, "uint") == 0)
            appendXmlChannel(uintChannels, e);
    }
    if (const auto* e = element->FirstChildElement("skeleton"))
        skeleton.loadFromXml(e, manager);
    return ResourceState::Loaded;
}

ResourceState MeshData::readStream(std::istream& in, ResourceManager*) {
    clear();
    // The order is that of the body. Evaluation stops at the first failure, so the lists after it
    // stay empty and the skeleton is not touched.
    if (!readChannels(in, floatChannels) || !readChannels(in, intChannels) || !readChannels(in, uintChannels) ||
        !readSections(in, sections))
        return ResourceState::Refused;
    return readSkeleton(in);
}

ResourceState MeshData::readSkeleton(std::istream& in) {
    skeleton.clear();
    // Peeked at before the load moves the read position, since a skeleton that did not load means
    // a refusal only when the header was its own.
    const bool ownHeader = nextIsSkeletonHeader(in);
    // A container of another kind is skipped over by its header and leaves the skeleton empty;
    // a skeleton that ends early is a short file like any other.
    skeleton.loadFromStream(in, nullptr);
    if (!in.good() || (ownHeader && skeleton.state() != ResourceState::Loaded))
        return ResourceState::Refused;
    return ResourceState::Loaded;
}

SaveStatus MeshData::writeStream(std::ostream& out, ResourceManager* manager) {
    // Runs before the counts are written, so empty channels do not reach the file; the mesh in
    // memory loses them too, and channel pointers taken earlier may be stale.
    compact();
    writeChannels(out, floatChannels);
    writeChannels(out, intChannels);
    writeChannels(out, uintChannels);
    writeValue(out, static_cast<uint32_t>(sections.size()));
    // Written as one block, which works because a section is exactly four 32-bit words without
    // padding.
    writeArray(out, sections);
    // The reader takes the skeleton as a whole container, so its header goes before the body.
    writeValue(out, Skeleton::kTypeId);
    // The zero byte is part of the header: nextIsSkeletonHeader accepts the tag only when a zero
    // follows it.
    out.put(0);
    skeleton.writeStream(out, manager);
    return out.good() ? 1 : 2;
}

SaveStatus MeshData::writeXml(std::ostream&, ResourceManager*) {
    compact();
    return 0;
}

} // namespace tq
