#pragma once

#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/render/property_bind.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tq {

class GLShader;
class GLTexture;
class ShaderStateInterface;

// What a bind of a material does, as a set of bits.
using MaterialBinds = uint32_t;
namespace MaterialBind {
inline constexpr MaterialBinds kTextures = 1;
inline constexpr MaterialBinds kUniforms = 2;
inline constexpr MaterialBinds kUseProgram = 4;
inline constexpr MaterialBinds kAll = kTextures | kUniforms | kUseProgram;
} // namespace MaterialBind

// How a surface is drawn: a shader program, textures on texture image units, named typed
// properties whose values reach the shader's uniforms of the same names, and uniform buffers
// bound with it.
//   <material rid="GLMaterial">
//     <shader rid="file://lit.shader"/>
//     <texture rid="file://albedo.tex" tiu="0" bind="albedo"/>
//     <block rid="file://fog.state" location="4" name="fog"/>
//     <uniforms>vec4 tint = 1, 1, 1, 1; float gloss = 0.5</uniforms>
//   </material>
// A renderable binds it with MaterialBind::kAll before drawing; game code changes values with
// updateProperty (by a NameId computed once), which take effect at the next bind with uniforms.
// A value is written only into a property of its own type; others are refused with a log line.
//
// The material owns its properties only: the shader, textures and blocks belong to the manager
// or, declared inline, to the material as dependents. One exception: a shader of ownership
// Transient is deleted when another replaces it, and handed to the manager by a copy.
// Materials are changed and bound on the thread with the GL context; there is no lock.
class GLMaterial : public Resource {
    TQ_RESOURCE_CLASS(GLMaterial)

    struct TextureEntry {
        int32_t unit;
        GLTexture* texture;
    };

    GLMaterial() = default;
    // Shares the shader and textures, clones the properties (bound again at the first bind with
    // uniforms) and takes no blocks.
    GLMaterial(const GLMaterial& other);
    ~GLMaterial() override = default;

    // Deletes the properties and forgets the shader, textures and blocks.
    void clear() override;
    // Refused without a manager; otherwise reads the shader, textures, blocks and uniforms, in
    // that order, skipping references that do not resolve to their class. Always Loaded then.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Called by bind after the values reach the uniforms; does nothing here.
    virtual void afterBind() {}

    // Takes the shader (null changes nothing): every uniform it has becomes a property with the
    // uniform's value, replacing a property of the same name, and every property is bound.
    void setShader(GLShader* shader);
    // Puts the texture on the unit, replacing the entry of that unit or appending one; null leaves
    // the unit without a texture.
    TextureEntry& setTexture(GLTexture* texture, int32_t unit);
    // Sets the named property, creating it with this type (and binding it) when absent.
    template <class T>
    void setProperty(const std::string& name, const T& value);
    // Sets an existing property; nothing when the material has none of that name.
    template <class T>
    void updateProperty(NameId id, const T& value);
    // This material's property of the id takes the other's value, or a clone of the other's
    // property is added; nothing when the other has none.
    void copyProperty(NameId id, const GLMaterial& other);
    // Takes the property; one of the same name is replaced in its place in the list.
    void addProperty(std::unique_ptr<PropertyBase> property);
    // True when "borderFlag" is a property bound to a uniform.
    bool hasBoundBorderFlag() const;

    // With kTextures binds the textures on their units; with kUniforms applies every property
    // (rebinding them first when the shader's uniforms were re-created), binds the blocks and
    // calls afterBind; then makes the program current (kUseProgram) or sends the values to it
    // while leaving the current program current.
    void bind(MaterialBinds what);
    // The named form.
    void bind(bool textures, bool uniforms, bool useProgram);

    GLShader* shader() const { return shader_; }
    const std::vector<TextureEntry>& textures() const { return textures_; }
    const std::vector<std::unique_ptr<PropertyBase>>& properties() const { return properties_; }
    PropertyBase* findProperty(NameId id) const;
    const std::vector<ShaderStateInterface*>& blocks() const { return blocks_; }
    ShaderStateInterface* findBlock(const std::string& name) const;

private:
    // The generation of shader uniforms that the properties are bound to; none after a copy.
    static constexpr uint64_t kUnbound = ~0ull;

    PropertyBase* insertProperty(std::unique_ptr<PropertyBase> property);
    // Inserts the property and binds it to the shader when there is one.
    void appendProperty(std::unique_ptr<PropertyBase> property);
    void bindProperties();
    void readTextures(const tinyxml2::XMLElement& element, ResourceManager& manager);
    void readBlocks(const tinyxml2::XMLElement& element, ResourceManager& manager);
    void readUniforms(const tinyxml2::XMLElement& element);
    void applyUniforms();
    void handShaderToManager();

    GLShader* shader_ = nullptr;
    uint64_t shaderGeneration_ = kUnbound;
    std::vector<TextureEntry> textures_;
    std::vector<std::unique_ptr<PropertyBase>> properties_;
    std::unordered_map<NameId, PropertyBase*> propertiesByName_;
    std::vector<ShaderStateInterface*> blocks_;
    std::unordered_map<std::string, ShaderStateInterface*> blocksByName_;
};

template <class T>
void GLMaterial::setProperty(const std::string& name, const T& value) {
    if (PropertyBase* held = findProperty(hashString(name))) {
        if (auto* typed = held->as<T>())
            typed->setValue(value);
        return;
    }
    appendProperty(std::make_unique<PropertyBind<T>>(name, value));
}

template <class T>
void GLMaterial::updateProperty(NameId id, const T& value) {
    if (PropertyBase* held = findProperty(id))
        if (auto* typed = held->as<T>())
            typed->setValue(value);
}

} // namespace tq
