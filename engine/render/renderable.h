#pragma once

#include "engine/core/resource.h"
#include "engine/render/renderable_interface.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tq {

class GLMaterial;
class GLVertexArray;
class MeshSurface;
class Transform;

// One way of drawing an object: a vertex array, the material of each slot its ranges name (a
// slot may be empty), and the section tree that culling walks, when there is one. Nothing here
// is owned by the effect.
struct RenderEffect {
    RenderEffectKey key = 0;
    GLVertexArray* vertexArray = nullptr;
    MeshSurface* sections = nullptr;
    std::vector<GLMaterial*> materials;
};

// Effect keys are name ids, hashes already.
struct RenderEffectKeyHash {
    size_t operator()(RenderEffectKey key) const { return static_cast<size_t>(key); }
};

// One level of detail: the effects by key. Key 0 holds a copy of the level's default effect.
struct RenderLod {
    float distance = 0;
    std::unordered_map<RenderEffectKey, RenderEffect, RenderEffectKeyHash> effects;
};

// How one object looks: levels of detail sorted by ascending distance, each holding named
// effects. Registered as "Renderable" (alias "REND"):
//   <renderable rid="Renderable" shadowCast="false">
//     <lod distance="0">
//       <effect name="lit" default="true">
//         <material rid="file://rock.mat"/>            (slots 0, 1, ... in order, or slot="n")
//         <meshdata rid="file://rock.lgva" draw="triangles"/>
//         <sections rid="file://rock.srfm"/>
//       </effect>
//       <effect name="shadow"><primitive type="cube"/></effect>
//     </lod>
//   </renderable>
// A level without an effect marked default takes a copy of its first effect as default. A
// "meshdata" naming a mesh data file ("LMVA") draws one vertex array made from it, shared by
// every renderable that names the file, also through a manager that sees the file's mesh
// only as another manager's entry (an area's); the array belongs to the mesh's manager.
//
// Drawing: the keyed entries draw the effect under the key in the current level (always the
// first: nothing selects another), drawAll and draw the default effect of the first level.
// Each range or group binds the material of its slot, with a fallback that differs by entry:
//   drawAll: the slot's material, else none (the material bound before stays);
//   drawSection, drawRange: the slot's entry when the slot exists, else slot 0's; none if null;
//   drawGroup(s): the slot's material when it exists and is not null, else slot 0's.
// An array without ranges is drawn whole with slot 0's material. Nothing is drawn without a
// level, without the effect or without its vertex array.
class Renderable : public Resource, public RenderableInterface {
    TQ_RESOURCE_CLASS(Renderable)

    Renderable() = default;
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;
    ~Renderable() override = default;

    // Forgets every level; the vertex arrays made from primitives go with the dependents.
    void clear() override;
    // Refused without a manager. References that do not resolve leave holes: an empty material
    // slot, an effect that draws nothing or gives culling no surface. A later effect of a level
    // with an earlier one's name is skipped whole.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Adds a level without effects and returns the index of the first level of that distance,
    // which may be an older one. A distance that is not a number counts as 0.
    size_t addLod(float distance);
    // Enters an empty effect; false when the level does not exist or has the key already.
    bool addEffect(size_t level, RenderEffectKey key);
    // The effect under the key in the level, or null.
    RenderEffect* findEffect(size_t level, RenderEffectKey key);
    // Replaces the vertex array of the first level's default effect (not of the effect it was
    // copied from); false when there is none.
    bool setDefaultVertexArray(GLVertexArray* vertexArray);
    // Slot 0 of the first level's default effect, whose values game code changes at run time;
    // null when there is none.
    GLMaterial* defaultMaterial();
    // Links every effect's section tree to the transform of the entity that shows it.
    void setSurfaceParent(Transform* transform);
    // The sections of the effect under the key in the level, or null.
    MeshSurface* effectSurface(size_t level, RenderEffectKey key);

    void drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) override;
    void drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) override;
    void drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) override;
    void drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) override;
    void drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) override;
    void drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) override;
    // The default effect whatever the key; mode 0 is the vertex array's default mode.
    void drawAll(RenderEffectKey key, uint32_t mode) override;
    // drawAll (key, 0).
    void draw(RenderEffectKey key) override;

    size_t currentLod() const { return currentLod_; }
    const std::vector<RenderLod>& levels() const { return levels_; }
    // The effect under key 0 of the first level, or null.
    RenderEffect* defaultEffect();

private:
    void readLod(const tinyxml2::XMLElement& lod, ResourceManager& manager);
    // The key of the effect entered; none when the level already had one of the element's name.
    std::optional<RenderEffectKey> readEffect(const tinyxml2::XMLElement& element, size_t level,
                                              ResourceManager& manager);
    void readMaterials(const tinyxml2::XMLElement& element, RenderEffect& effect, ResourceManager& manager);
    GLVertexArray* readVertexArray(const tinyxml2::XMLElement& element, ResourceManager& manager);
    // The effect under the key in the current level, when it has a vertex array.
    RenderEffect* drawableEffect(RenderEffectKey key);

    size_t currentLod_ = 0;
    std::vector<RenderLod> levels_;
};

} // namespace tq
