/*
 * Holds what an entity draws as levels of detail sorted by distance, each with effects keyed by
 * the hash of their name and a default under key 0. readXml fills them through readLod and
 * readEffect, which resolve materials, a vertex array and a surface. Most draw calls pick an
 * effect from the current level, while drawAll takes level 0's default; both give the vertex array
 * a callback that binds the material for each slot it draws.
 */
#include "engine/render/renderable.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/draw_mode.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/mesh_data.h"
#include "engine/render/mesh_surface.h"
#include "engine/render/read_primitive.h"
#include "engine/render/render_flags.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace tq {

TQ_REGISTER_RESOURCE(Renderable, "REND");

namespace {

using Slot = std::optional<uint32_t>;

GLMaterial* slotMaterial(const RenderEffect& effect, uint32_t slot) {
    return slot < effect.materials.size() ? effect.materials[slot] : nullptr;
}

GLMaterial* firstMaterial(const RenderEffect& effect) { return slotMaterial(effect, 0); }

// The vertex array of a mesh data file: made once from it and shared through the manager that
// owns the mesh, under the mesh's id followed by "#array", so that every renderable drawing the
// file draws one array. An area's manager sees the match's meshes as linked entries, under no id
// of its own: asked there, a mesh the match loaded first would give the area's renderable none.
GLVertexArray* sharedArrayOf(const MeshData& mesh, ResourceManager& reader) {
    ResourceManager& manager = mesh.manager() ? *mesh.manager() : reader;
    std::string id;
    // A mesh without an id in that manager cannot be shared, and gets no array.
    if (!manager.findId(&mesh, id))
        return nullptr;
    id += "#array";
    if (auto* shared = resourceCast<GLVertexArray>(manager.find(id)))
        return shared;
    // Filled and marked loaded before it is registered, so that whoever finds it under the id gets
    // a finished array. If registering fails, made still owns this one and destroys it.
    auto made = std::make_unique<GLVertexArray>();
    made->buildFromMeshData(mesh);
    made->setState(ResourceState::Loaded);
    if (manager.registerResource(made.get(), id, ResourceOwnership::Manager))
        return made.release();
    // Another loader registered it first.
    return resourceCast<GLVertexArray>(manager.find(id));
}

// Null leaves the bound material in place. The callbacks below differ in when they pass null: with
// materials {A, null, C}, slot 1 binds nothing for all and section but A for group; slot 5 binds
// nothing for all but A for the other two. Without a slot, each uses slot 0. They refer to the
// effect by reference, so it must outlive them.
void bindMaterial(GLMaterial* material) {
    if (material)
        material->bind(MaterialBind::kAll);
}

// drawAll: a range's own material or nothing, so that the material bound before stays.
GLVertexArray::BeforeDraw bindForAll(const RenderEffect& effect) {
    return [&effect](Slot slot) { bindMaterial(slot ? slotMaterial(effect, *slot) : firstMaterial(effect)); };
}

// drawSection, drawRange: the slot's entry, even when it is empty; slot 0's past the last slot.
GLVertexArray::BeforeDraw bindForSection(const RenderEffect& effect) {
    return [&effect](Slot slot) {
        bindMaterial(slot && *slot < effect.materials.size() ? effect.materials[*slot] : firstMaterial(effect));
    };
}

// drawGroup(s): the slot's material, or slot 0's when the slot is missing or empty.
GLVertexArray::BeforeDraw bindForGroup(const RenderEffect& effect) {
    return [&effect](Slot slot) {
        GLMaterial* material = slot ? slotMaterial(effect, *slot) : nullptr;
        bindMaterial(material ? material : firstMaterial(effect));
    };
}

const char* nonEmptyAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value && *value ? value : nullptr;
}

} // namespace

void Renderable::clear() {
    levels_.clear();
    // It indexes levels_, so it must not outlast them.
    currentLod_ = 0;
}

ResourceState Renderable::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    // References in the effects can only be resolved through a manager.
    if (!manager)
        return ResourceState::Refused;
    renderFlags = readRenderFlags(element);
    for (const auto* lod = element->FirstChildElement("lod"); lod; lod = lod->NextSiblingElement("lod"))
        readLod(*lod, *manager);
    return ResourceState::Loaded;
}

void Renderable::readLod(const tinyxml2::XMLElement& lod, ResourceManager& manager) {
    // The index holds only until the next addLod, which may move levels; none is added while this
    // one's effects are read.
    const size_t level = addLod(lod.FloatAttribute("distance", 0.0f));
    std::optional<RenderEffectKey> firstKey;
    for (const auto* effect = lod.FirstChildElement("effect"); effect; effect = effect->NextSiblingElement("effect")) {
        const std::optional<RenderEffectKey> key = readEffect(*effect, level, manager);
        if (!firstKey)
            firstKey = key;
    }
    // Without an effect marked default, the first in document order becomes the default.
    RenderLod& target = levels_[level];
    // A copy, so later changes to the named effect do not reach the default.
    if (firstKey && !target.effects.contains(0))
        target.effects[0] = RenderEffect(target.effects.at(*firstKey));
}

std::optional<RenderEffectKey> Renderable::readEffect(const tinyxml2::XMLElement& element, size_t level,
                                                      ResourceManager& manager) {
    const char* name = element.Attribute("name");
    // Effects without a name share the hash of the empty string, so a level accepts only one of
    // them; a repeated key is skipped with its whole element.
    const RenderEffectKey key = hashString(name ? name : "");
    if (!addEffect(level, key))
        return std::nullopt;
    RenderEffect& effect = *findEffect(level, key);
    readMaterials(element, effect, manager);
    effect.vertexArray = readVertexArray(element, manager);
    if (const auto* sections = element.FirstChildElement("sections"))
        effect.sections = manager.resolveReferenceAs<MeshSurface>(sections, getPath(), this);
    if (effect.vertexArray)
        effect.vertexArray->ensureRange();
    // Copied last, once materials, array and sections are in place. When several effects are
    // marked, the last one stays.
    if (element.BoolAttribute("default", false))
        levels_[level].effects[0] = RenderEffect(effect);
    return key;
}

void Renderable::readMaterials(const tinyxml2::XMLElement& element, RenderEffect& effect, ResourceManager& manager) {
    for (const auto* child = element.FirstChildElement("material"); child;
         child = child->NextSiblingElement("material")) {
        GLMaterial* material = manager.resolveReferenceAs<GLMaterial>(child, getPath(), this);
        if (!material)
            continue;
        // Without "slot" a material goes after the last one held: A takes 0, B with slot 3 grows
        // the list to four with 1 and 2 null, and the next takes 4. An unresolved material uses up
        // no slot, and a repeated slot replaces the earlier entry.
        const uint32_t slot = child->UnsignedAttribute("slot", static_cast<uint32_t>(effect.materials.size()));
        if (slot >= effect.materials.size())
            effect.materials.resize(size_t{slot} + 1, nullptr);
        effect.materials[slot] = material;
    }
}

GLVertexArray* Renderable::readVertexArray(const tinyxml2::XMLElement& element, ResourceManager& manager) {
    const tinyxml2::XMLElement* meshdata = element.FirstChildElement("meshdata");
    Resource* referenced = meshdata ? manager.resolveReference(meshdata, getPath(), this, false) : nullptr;
    GLVertexArray* array = resourceCast<GLVertexArray>(referenced);
    if (const MeshData* mesh = array ? nullptr : resourceCast<MeshData>(referenced))
        array = sharedArrayOf(*mesh, manager);
    const tinyxml2::XMLElement* drawn = meshdata;
    // The primitive also steps in when the mesh reference gave no array. Its array belongs to this
    // renderable alone and is handed over as a dependent, while the shape itself is dropped on
    // return.
    if (!array) {
        drawn = element.FirstChildElement("primitive");
        std::unique_ptr<Primitive3D> primitive = readPrimitive(drawn);
        if (!primitive)
            return nullptr;
        array = new GLVertexArray();
        array->buildFromMeshData(*primitive);
        addDependent(array, ResourceOwnership::Transient);
    }
    // Read from whichever element supplied the array. The mode is stored in the array, so a shared
    // one carries it to the other renderables that draw it.
    if (const char* mode = nonEmptyAttribute(drawn, "draw"))
        array->setDefaultMode(drawModeFromName(mode));
    return array;
}

size_t Renderable::addLod(float distance) {
    // A NaN would break the ordering the sort relies on, and equal no level.
    if (std::isnan(distance))
        distance = 0;
    RenderLod lod;
    lod.distance = distance;
    levels_.push_back(std::move(lod));
    std::stable_sort(levels_.begin(), levels_.end(),
                     [](const RenderLod& a, const RenderLod& b) { return a.distance < b.distance; });
    // Sorting may have moved the new level, so it is found again by distance: adding 20 to levels
    // 0 and 50 returns 1 and moves 50 to index 2. Among equal distances the first is returned.
    const auto found = std::find_if(levels_.begin(), levels_.end(),
                                    [distance](const RenderLod& level) { return level.distance == distance; });
    return static_cast<size_t>(found - levels_.begin());
}

bool Renderable::addEffect(size_t level, RenderEffectKey key) {
    if (level >= levels_.size())
        return false;
    RenderEffect effect;
    effect.key = key;
    // emplace leaves an existing effect untouched and reports false.
    return levels_[level].effects.emplace(key, std::move(effect)).second;
}

RenderEffect* Renderable::findEffect(size_t level, RenderEffectKey key) {
    if (level >= levels_.size())
        return nullptr;
    const auto found = levels_[level].effects.find(key);
    return found == levels_[level].effects.end() ? nullptr : &found->second;
}

RenderEffect* Renderable::defaultEffect() { return findEffect(0, 0); }

bool Renderable::setDefaultVertexArray(GLVertexArray* vertexArray) {
    RenderEffect* effect = defaultEffect();
    if (!effect)
        return false;
    // Changes the default entry only; the named effect it was copied from keeps its own array.
    effect->vertexArray = vertexArray;
    return true;
}

GLMaterial* Renderable::defaultMaterial() {
    const RenderEffect* effect = defaultEffect();
    return effect ? firstMaterial(*effect) : nullptr;
}

void Renderable::setSurfaceParent(Transform* transform) {
    for (RenderLod& level : levels_)
        for (auto& [key, effect] : level.effects)
            if (effect.sections)
                effect.sections->setTransform(transform);
}

MeshSurface* Renderable::effectSurface(size_t level, RenderEffectKey key) {
    const RenderEffect* effect = findEffect(level, key);
    return effect ? effect->sections : nullptr;
}

RenderEffect* Renderable::drawableEffect(RenderEffectKey key) {
    // The current level may lack this effect, or the effect may have no array; the draw calls
    // below then do nothing.
    RenderEffect* effect = findEffect(currentLod_, key);
    return effect && effect->vertexArray ? effect : nullptr;
}

void Renderable::drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) {
    if (const RenderEffect* effect = drawableEffect(key)) {
        // The record may hold more groups than are in use: a count of 3 with 8 stored draws the
        // first 3. A count above the stored number is cut to it, so the span stays inside the
        // vector.
        const uint64_t used = std::min<uint64_t>(record.groupCount, record.groups.size());
        effect->vertexArray->drawGroupsWith(mode, std::span(record.groups).first(used), bindForGroup(*effect));
    }
}

void Renderable::drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) {
    drawGroups(key, GL_TRIANGLES, record);
}

void Renderable::drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) {
    if (const RenderEffect* effect = drawableEffect(key))
        effect->vertexArray->drawGroupsWith(mode, std::span(&group, 1), bindForGroup(*effect));
}

void Renderable::drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) {
    drawGroup(key, GL_TRIANGLES, group);
}

void Renderable::drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) {
    if (const RenderEffect* effect = drawableEffect(key))
        effect->vertexArray->drawRangeWith(mode, first, count, bindForSection(*effect));
}

void Renderable::drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) {
    if (const RenderEffect* effect = drawableEffect(key))
        effect->vertexArray->drawSectionWith(mode, section, bindForSection(*effect));
}

void Renderable::drawAll(RenderEffectKey, uint32_t mode) {
    // Takes neither the key nor the current level into account. Mode 0, which draw passes, selects
    // the array's own default mode.
    const RenderEffect* effect = defaultEffect();
    if (!effect || !effect->vertexArray)
        return;
    GLVertexArray& array = *effect->vertexArray;
    array.drawAllWith(mode ? mode : array.defaultMode(), bindForAll(*effect));
}

void Renderable::draw(RenderEffectKey key) { drawAll(key, 0); }

} // namespace tq
