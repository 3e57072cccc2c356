#pragma once

#include "engine/render/shader_state_interface.h"
#include "engine/render/shader_state_property.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tq {

// A block of constants shared by shaders through a static uniform buffer:
//   <state rid="ShaderState" bind="3">float gloss = 0.5; vec3 rim = 1, 1, 1; mat3 warp</state>
// The members (property text, without "sampler") are laid out in declaration order by the std140
// rules, so a GLSL block declared the same way reads them: a float, vec3, float, mat3, vec2 lie
// at offsets 0, 16, 28, 32, 80, in 88 bytes. The binding point is "bind", else "location", else 0.
class ShaderState : public ShaderStateInterface {
    TQ_RESOURCE_CLASS(ShaderState)

    ShaderState() : ShaderStateInterface(kUnsetBinding) {}

    // Deletes the members and the buffer.
    void clear() override;
    // Lays the members out anew, creates the buffer and binds it. Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Sends every member's value to its place in the buffer.
    void upload() override;
    // Binds the buffer (none is created here) to the index.
    void bindAt(uint32_t index) override;

    // Lays out and appends one member; an unknown type word declares nothing.
    void addMember(const std::string& type, const std::string& name, const std::string& valueText);

    const std::vector<std::unique_ptr<ShaderStatePropertyBase>>& members() const { return members_; }
    // The last member declared under the name, or null.
    const ShaderStatePropertyBase* findMember(const std::string& name) const;
    // The bytes the members take, up to the end of the last one.
    size_t blockSize() const;

private:
    template <class T>
    void appendMember(const std::string& name, const T& value);
    void createStaticBuffer();

    std::vector<std::unique_ptr<ShaderStatePropertyBase>> members_;
    std::map<std::string, ShaderStatePropertyBase*> membersByName_;
};

} // namespace tq
