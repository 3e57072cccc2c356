#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/resource.h"
#include "game/presentation/look_services.h"
#include "game/presentation/board_sound.h"

#include <cstdint>

namespace tq {
class Entity;
}

// The banner at a capturable lane's middle that shows who holds it ("CaptureFlag"): a pole and a
// cloth, each an entity defined inline, hanging from the flag's transform, and a sound.
//
//   <banner rid="CaptureFlag">
//     <pole rid="Entity">...</pole>
//     <flag rid="Entity">...</flag>                      (its material takes "texSelector")
//     <soundsource rid="SoundSource">...</soundsource>  (follows the flag)
//     <soundtable rid="file://...">                      (lists "Open" and "Close")
//   </banner>
// Both materials take the "phase" the flag is given, which every banner of a presentation shares,
// so that they wave together. Read without looks (LookServices::looks null: a headless reader) it
// keeps nothing of its pole, cloth or sound; refused (3) without a manager. A banner without its
// cloth shows no side: showSide changes only `side`. Game thread only.
class CaptureFlag : public tq::Resource {
    TQ_RESOURCE_CLASS(CaptureFlag)

public:
    CaptureFlag() = default;
    ~CaptureFlag() override;

    // The services and the shared phase; before reading.
    void bind(const LookServices& services, float phase) {
        services_ = services;
        phase_ = phase;
    }
    // Shows no side; the entities stay.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // A side (1, 2): the cloth shows its colour ("texSelector" side - 1), unfurls ("to_idle") and
    // "Open" sounds; 0: it furls ("to_neutral", the colour kept) and "Close" sounds.
    void showSide(int side);
    void setMuted(bool muted);

    tq::HierarchyTransform transform;
    int side = 0;
    tq::Entity* pole = nullptr;
    tq::Entity* banner = nullptr;
    BoardSound sound;

private:
    tq::Entity* readPart(const tinyxml2::XMLElement* element, tq::ResourceManager& manager);

    LookServices services_;
    float phase_ = 0;
};
