/*
 * Builds a material from XML and pushes its state to OpenGL when it is bound. The shader is read
 * first, so its uniforms become typed properties before the textures and the uniforms text set
 * values on them. At a bind with uniforms the properties write into the shader's uniform objects,
 * and GLShader::use then sends the pending ones to the program. The property list owns the objects
 * while the name map holds plain pointers to them, so both must change together. The stored
 * generation number tells when the shader's uniform objects may be gone and the properties must
 * bind again.
 */
#include "engine/render/gl_material.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_shader.h"
#include "engine/render/gl_texture.h"
#include "engine/render/property_text.h"
#include "engine/render/shader_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

namespace tq {

TQ_REGISTER_RESOURCE(GLMaterial, "LMAT");

namespace {

// A name for a block given none, unique to the block object.
std::string uniqueBlockName(const ShaderStateInterface* block) {
    char text[40];
    std::snprintf(text, sizeof text, "block@%p", static_cast<const void*>(block));
    return text;
}

} // namespace

GLMaterial::GLMaterial(const GLMaterial& other)
    : Resource(other), shader_(other.shader_), textures_(other.textures_) {
    // Two materials now point to one shader. If it stayed Transient, whichever called setShader
    // first would delete it and leave the other with a dangling pointer.
    handShaderToManager();
    // The clones go in without a bind. shaderGeneration_ keeps its initial kUnbound here, so the
    // first applyUniforms sees a mismatch and binds them to the shared shader.
    for (const auto& property : other.properties_)
        insertProperty(property->clone());
}

void GLMaterial::handShaderToManager() {
    if (!shader_ || shader_->ownership() != ResourceOwnership::Transient)
        return;
    // The shader object is shared, so this one change also stops the source material from deleting
    // it.
    shader_->setOwnership(ResourceOwnership::Manager);
    if (!shader_->isManaged() && manager())
        manager()->registerResource(shader_, getPath() + "_shader", ResourceOwnership::Manager);
}

void GLMaterial::clear() {
    properties_.clear();
    propertiesByName_.clear();
    shader_ = nullptr;
    shaderGeneration_ = kUnbound;
    textures_.clear();
    blocks_.clear();
    blocksByName_.clear();
}

ResourceState GLMaterial::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    // A later value for a name the shader declares then goes into the property of the uniform's
    // type, instead of creating one of the value's own type that setShader would replace.
    if (const auto* shader = element->FirstChildElement("shader"))
        setShader(manager->resolveReferenceAs<GLShader>(shader, getPath(), this));
    readTextures(*element, *manager);
    readBlocks(*element, *manager);
    readUniforms(*element);
    return ResourceState::Loaded;
}

void GLMaterial::readTextures(const tinyxml2::XMLElement& element, ResourceManager& manager) {
    uint32_t unit = 0;
    for (const auto* texture = element.FirstChildElement("texture"); texture;
         texture = texture->NextSiblingElement("texture"), ++unit) {
        // A reference that does not resolve to a texture still takes its unit.
        auto* resolved = manager.resolveReferenceAs<GLTexture>(texture, getPath(), this);
        if (!resolved)
            continue;
        // tinyxml2 leaves unit as it is when the attribute is missing, so counting goes on from
        // the last one: three textures with no tiu, tiu 4 and no tiu land on units 0, 4 and 5.
        texture->QueryUnsignedAttribute("tiu", &unit);
        setTexture(resolved, static_cast<int32_t>(unit));
        const char* sampler = texture->Attribute("bind");
        // A GLSL sampler uniform holds the number of its texture unit as an int, so the unit
        // itself is the property's value.
        if (sampler && *sampler)
            setProperty<int32_t>(sampler, static_cast<int32_t>(unit));
    }
}

void GLMaterial::readBlocks(const tinyxml2::XMLElement& element, ResourceManager& manager) {
    for (const auto* block = element.FirstChildElement("block"); block; block = block->NextSiblingElement("block")) {
        auto* state = manager.resolveReferenceAs<ShaderState>(block, getPath(), this);
        if (!state)
            continue;
        uint32_t index = 0;
        // "location" is tried first and "binding" is read when that fails. With neither, bindAt is
        // not called and the state keeps the binding point it had.
        if (block->QueryUnsignedAttribute("location", &index) == tinyxml2::XML_SUCCESS ||
            block->QueryUnsignedAttribute("binding", &index) == tinyxml2::XML_SUCCESS)
            state->bindAt(index);
        const char* name = block->Attribute("name");
        blocks_.push_back(state);
        // Two blocks of one name both stay in blocks_ and are both bound, but findBlock returns
        // the later one.
        blocksByName_[name ? name : uniqueBlockName(state)] = state;
    }
}

void GLMaterial::readUniforms(const tinyxml2::XMLElement& element) {
    for (const auto* uniforms = element.FirstChildElement("uniforms"); uniforms;
         uniforms = uniforms->NextSiblingElement("uniforms")) {
        // The first child must be text; an element that opens with a comment or a nested element
        // is skipped whole.
        const tinyxml2::XMLNode* text = uniforms->FirstChild();
        if (!text || !text->ToText())
            continue;
        for (const PropertyStatement& statement : parsePropertyText(text->Value()))
            readPropertyValue(statement, [&](const auto& value) { setProperty(statement.name, value); });
    }
}

void GLMaterial::setShader(GLShader* shader) {
    if (!shader)
        return;
    // Setting the shader already held must not delete it, hence the pointer comparison.
    if (shader_ && shader_ != shader && shader_->ownership() == ResourceOwnership::Transient)
        delete shader_;
    shader_ = shader;
    // Properties whose names the new shader lacks stay in the list. Binding waits until the loop
    // is done, so one pass covers these as well as the new ones.
    for (const auto& uniform : shader->uniforms())
        addProperty(uniform->createPropertyBind());
    bindProperties();
}

// Needs a shader: setShader and applyUniforms call it with shader_ set. The generation is recorded
// so that later binds skip this work until the shader's number changes.
void GLMaterial::bindProperties() {
    for (const auto& property : properties_)
        property->bind(*shader_);
    shaderGeneration_ = shader_->uniformsGeneration();
}

// The returned reference points into the vector, so a later call that appends an entry can
// invalidate it.
GLMaterial::TextureEntry& GLMaterial::setTexture(GLTexture* texture, int32_t unit) {
    const auto held = std::find_if(textures_.begin(), textures_.end(),
                                   [unit](const TextureEntry& entry) { return entry.unit == unit; });
    if (held != textures_.end()) {
        held->texture = texture;
        return *held;
    }
    return textures_.emplace_back(TextureEntry{unit, texture});
}

PropertyBase* GLMaterial::findProperty(NameId id) const {
    const auto found = propertiesByName_.find(id);
    return found == propertiesByName_.end() ? nullptr : found->second;
}

ShaderStateInterface* GLMaterial::findBlock(const std::string& name) const {
    const auto found = blocksByName_.find(name);
    return found == blocksByName_.end() ? nullptr : found->second;
}

// Expects a name not yet held: a duplicate would redirect the map while the older property stayed
// in the list. Callers look the name up first, or clone a list whose names are already unique.
PropertyBase* GLMaterial::insertProperty(std::unique_ptr<PropertyBase> property) {
    PropertyBase* added = property.get();
    propertiesByName_[added->nameId()] = added;
    properties_.push_back(std::move(property));
    return added;
}

void GLMaterial::appendProperty(std::unique_ptr<PropertyBase> property) {
    PropertyBase* added = insertProperty(std::move(property));
    if (shader_)
        added->bind(*shader_);
}

// Does not bind the property; setShader does that for the whole list after its loop.
void GLMaterial::addProperty(std::unique_ptr<PropertyBase> property) {
    const NameId id = property->nameId();
    if (!propertiesByName_.contains(id)) {
        insertProperty(std::move(property));
        return;
    }
    // The map has just shown that the id is held, so the search cannot run off the end.
    const auto held = std::find_if(properties_.begin(), properties_.end(),
                                   [id](const auto& p) { return p->nameId() == id; });
    *held = std::move(property);
    // The assignment above destroyed the old property, so the map entry must point to the new one
    // or it would dangle.
    propertiesByName_[id] = held->get();
}

void GLMaterial::copyProperty(NameId id, const GLMaterial& other) {
    const PropertyBase* source = other.findProperty(id);
    if (!source)
        return;
    if (PropertyBase* held = findProperty(id))
        held->copyValue(*source);
    else
        appendProperty(source->clone());
}

bool GLMaterial::hasBoundBorderFlag() const {
    constexpr NameId kBorderFlag = hashString("borderFlag");
    const PropertyBase* flag = findProperty(kBorderFlag);
    return flag && flag->uniform();
}

void GLMaterial::bind(bool textures, bool uniforms, bool useProgram) {
    bind((textures ? MaterialBind::kTextures : 0) | (uniforms ? MaterialBind::kUniforms : 0) |
         (useProgram ? MaterialBind::kUseProgram : 0));
}

void GLMaterial::bind(MaterialBinds what) {
    const bool uniforms = (what & MaterialBind::kUniforms) != 0;
    // Runs before the shader check, so a material without a shader still binds its textures. The
    // active unit is left at the last entry's.
    if (what & MaterialBind::kTextures) {
        for (const TextureEntry& entry : textures_) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unit));
            // A unit given no texture samples none.
            if (entry.texture)
                glBindTexture(entry.texture->glTarget(), entry.texture->glName());
            else
                glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    if (!shader_)
        return;
    // Must come before use(), which sends the pending uniform values; in the other order the new
    // values would wait for the next use().
    if (uniforms)
        applyUniforms();
    if (what & MaterialBind::kUseProgram) {
        shader_->use();
    } else if (uniforms) {
        // use() has to make this program current to send the values, so the caller's program is
        // saved first and put back afterwards.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        shader_->use();
        glUseProgram(static_cast<GLuint>(current));
    }
}

void GLMaterial::applyUniforms() {
    // Checked before any apply, because a link or clear of the shader may have deleted the uniform
    // objects the properties point to.
    if (shader_->uniformsGeneration() != shaderGeneration_)
        bindProperties();
    for (const auto& property : properties_)
        property->apply();
    for (ShaderStateInterface* block : blocks_)
        block->bind();
    afterBind();
}

} // namespace tq
