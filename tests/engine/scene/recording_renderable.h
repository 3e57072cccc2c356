/*
 * Stands in for a renderable in tests: every draw entry point appends one Call to a shared list,
 * in the order asked, so a test can compare that list with the draws it expects. Arguments an
 * entry point lacks are stored as 0, and the culling record or draw group passed in is not kept.
 * The list grows until the test empties it, as clear() leaves it alone.
 */
#pragma once

#include "engine/core/resource.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/renderable.h"

#include <string>
#include <vector>

namespace tq::test {

// A renderable that notes each draw it is asked for instead of drawing.
class RecordingRenderable : public Renderable {
    TQ_RESOURCE_CLASS(RecordingRenderable)

    struct Call {
        // Tells apart calls whose numbers agree, such as drawGroups with mode 4 and
        // drawTriangleGroups.
        std::string entry;
        RenderEffectKey key;
        uint32_t mode;
        uint32_t first;
        uint32_t count;

        bool operator==(const Call&) const = default;
    };

    bool isKindOf(TypeId id) const override { return id == hashTypeName("Renderable"); }
    void clear() override {}
    ResourceState readXml(const tinyxml2::XMLElement*, ResourceManager*) override { return ResourceState::Loaded; }

    void drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord&) override {
        calls.push_back({"groups", key, mode, 0, 0});
    }
    void drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord&) override {
        // 4 is GL_TRIANGLES, the mode this entry point implies.
        calls.push_back({"triangleGroups", key, 4, 0, 0});
    }
    void drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup&) override {
        calls.push_back({"group", key, mode, 0, 0});
    }
    void drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup&) override {
        calls.push_back({"triangleGroup", key, 4, 0, 0});
    }
    void drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) override {
        calls.push_back({"range", key, mode, first, count});
    }
    void drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) override {
        // The section index is stored in first, and count stays 0.
        calls.push_back({"section", key, mode, section, 0});
    }
    void drawAll(RenderEffectKey key, uint32_t mode) override { calls.push_back({"all", key, mode, 0, 0}); }
    void draw(RenderEffectKey key) override { calls.push_back({"draw", key, 0, 0, 0}); }

    std::vector<Call> calls;
};

// Registered once per program; a second registration would only replace the first.
TQ_REGISTER_RESOURCE(RecordingRenderable);

} // namespace tq::test
