/*
 * Builds a strip's mesh from its XML element, uploads it and has the renderable draw it. With a GL
 * context the entity part is read first, since the upload hands the vertex array to the
 * renderable, and the settings, mesh and upload follow in that order. The mesh stays in memory
 * after the upload, and its vertex count decides whether a draw does anything.
 */
#include "game/presentation/tiled_strip.h"

#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/platform/gl_current.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/renderable.h"
#include "game/presentation/scenery_seed.h"

#include <epoxy/gl.h>

#include <tinyxml2.h>

TQ_REGISTER_RESOURCE(TiledStrip, "STRP");

namespace {

// Mesh channels' attribute locations: position 0, texture coordinates 2.
constexpr uint32_t kPositionLocation = 0;
constexpr uint32_t kUvLocation = 2;

} // namespace

void TiledStrip::clear() {
    vertexArray_.clear();
    mesh_ = {};
    Entity::clear();
}

tq::ResourceState TiledStrip::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (!tq::hasCurrentGlContext()) {
        if (!readStripSettings(element->FirstChildElement("strip"), getPath(), settings_))
            return tq::ResourceState::Refused;
        mesh_ = buildStripMesh(settings_, tq::GLTexture2D::prefersDdsTwins(), scenerySeed());
        return tq::ResourceState::Incomplete;
    }
    if (Entity::readXml(element, manager) != tq::ResourceState::Loaded || !renderable()) {
        tq::logLine("Tiled strip %s refused: no renderable", tq::escapeForLog(getPath()).c_str());
        return tq::ResourceState::Refused;
    }
    if (!readStripSettings(element->FirstChildElement("strip"), getPath(), settings_))
        return tq::ResourceState::Refused;
    mesh_ = buildStripMesh(settings_, tq::GLTexture2D::prefersDdsTwins(), scenerySeed());
    upload();
    return tq::ResourceState::Loaded;
}

void TiledStrip::upload() {
    // Emptied first, so that a repeated read replaces the buffers instead of adding to them.
    vertexArray_.clear();
    // Low quality can leave no tiles, and then no buffer is made. The renderable still gets the
    // array, and draw skips the empty mesh.
    if (mesh_.vertexCount() > 0) {
        const uint32_t positions = vertexArray_.addFloatBuffer(mesh_.positions.data(), mesh_.positions.size(), 2, 0);
        vertexArray_.addAttribute(positions, kPositionLocation, 2, 0);
        const uint32_t uvs = vertexArray_.addFloatBuffer(mesh_.uvs.data(), mesh_.uvs.size(), 4, 0);
        vertexArray_.addAttribute(uvs, kUvLocation, 4, 0);
    }
    vertexArray_.setDefaultMode(GL_TRIANGLE_STRIP);
    // The renderable gets the address of a member, so the array has to stay in place while the
    // renderable may draw with it.
    renderable()->setDefaultVertexArray(&vertexArray_);
}

void TiledStrip::draw(tq::RenderEffectKey key) {
    if (mesh_.vertexCount() > 0)
        drawAll(key, GL_TRIANGLE_STRIP);
}
