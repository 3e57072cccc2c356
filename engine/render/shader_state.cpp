/*
 * Builds a std140 uniform block from property text and keeps it in a static GL buffer. readXml()
 * parses the statements, and addMember() turns each into a typed member placed after the previous
 * one. createStaticBuffer() then copies the encoded members into one image and hands it to GL. The
 * offsets fixed while appending are used by both the first fill and upload(), so members must be
 * added in the order the GLSL block declares them.
 */
#include "engine/render/shader_state.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/property_text.h"

#include <epoxy/gl.h>

#include <cstring>

namespace tq {

TQ_REGISTER_RESOURCE(ShaderState, "SHDS");

size_t shaderStateAlignment(UniformType type) {
    switch (type) {
    case UniformType::Float: case UniformType::Int: case UniformType::Uint: return 4;
    case UniformType::Vec2: case UniformType::IVec2: case UniformType::UVec2: return 8;
    default: return 16;
    }
}

size_t std140Size(UniformType type) {
    switch (type) {
    case UniformType::Mat2: return 32;
    case UniformType::Mat3: return 48;
    case UniformType::Mat4: return 64;
    case UniformType::Float: case UniformType::Int: case UniformType::Uint: return 4;
    case UniformType::Vec2: case UniformType::IVec2: case UniformType::UVec2: return 8;
    // Three components take 12 bytes although they align on 16, so a scalar may fill the gap: a
    // vec3 at 16 ends at 28, and a following float sits at 28.
    case UniformType::Vec3: case UniformType::IVec3: case UniformType::UVec3: return 12;
    default: return 16;
    }
}

void ShaderState::clear() {
    members_.clear();
    membersByName_.clear();
    deleteBuffer();
}

ResourceState ShaderState::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    bindingIndex_ = readBindingIndex(*element);
    const tinyxml2::XMLNode* first = element->FirstChild();
    const std::string text = first && first->ToText() ? first->Value() : "";
    // Offsets are computed from the last member, so the old members must go before new ones are
    // added, or a second read would continue the previous block.
    clear();
    for (const PropertyStatement& statement : parsePropertyText(text))
        addMember(statement.type, statement.name, statement.value);
    createStaticBuffer();
    return ResourceState::Loaded;
}

void ShaderState::addMember(const std::string& type, const std::string& name, const std::string& valueText) {
    // A sampler cannot be a member of a uniform block, so it takes no space and does not shift the
    // members after it.
    if (type == "sampler")
        return;
    readPropertyValue({type, name, valueText}, [&](const auto& value) { appendMember(name, value); });
}

template <class T>
void ShaderState::appendMember(const std::string& name, const T& value) {
    const size_t end = blockSize();
    const size_t alignment = shaderStateAlignment(UniformTraits<T>::kType);
    // The outer modulo turns a full step into 0 when the end is already aligned. After a float,
    // end is 4 and a vec3 needs 16: (16 - 4) % 16 gives 12, so the vec3 starts at 16.
    const size_t padding = (alignment - end % alignment) % alignment;
    if (!members_.empty())
        members_.back()->setPadding(padding);
    members_.push_back(std::make_unique<ShaderStatePropertyBind<T>>(value, end + padding));
    // The map only borrows the pointer, which stays valid as the vector grows because each member
    // is allocated on its own. A repeated name redirects the lookup, while the earlier member
    // keeps its bytes in the block.
    membersByName_[name] = members_.back().get();
}

size_t ShaderState::blockSize() const {
    return members_.empty() ? 0 : members_.back()->offset() + members_.back()->size();
}

const ShaderStatePropertyBase* ShaderState::findMember(const std::string& name) const {
    const auto found = membersByName_.find(name);
    return found == membersByName_.end() ? nullptr : found->second;
}

void ShaderState::createStaticBuffer() {
    // The image starts zeroed, so the padding between members reaches GL as zeros.
    std::vector<unsigned char> image(blockSize());
    for (const auto& member : members_)
        std::memcpy(image.data() + member->offset(), member->data(), member->size());
    createBuffer(image.size(), image.data(), GL_STATIC_DRAW);
    if (bindingIndex_ != kUnsetBinding)
        glBindBufferBase(GL_UNIFORM_BUFFER, bindingIndex_, buffer_);
}

// Writes into existing storage, which glBufferSubData cannot enlarge, so the buffer must have been
// created from the same list of members.
void ShaderState::upload() {
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    for (const auto& member : members_)
        glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(member->offset()),
                        static_cast<GLsizeiptr>(member->size()), member->data());
}

void ShaderState::bindAt(uint32_t index) { bindBufferAt(index); }

} // namespace tq
