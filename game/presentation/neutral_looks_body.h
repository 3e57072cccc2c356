#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector.h"
#include "game/presentation/look_services.h"
#include "game/presentation/board_sound.h"
#include "game/rules/flag_looks.h"

namespace tq {
class Entity;
class WorldArea;
} // namespace tq

class ShownVisuals;

// What a capture-mode flag or goal shows and sounds in a match with looks, from its file beside
// the rules' keys:
//   <flag rid="CaptureModeFlag">
//     ... the rules' keys ...
//     <look rid="Entity">...</look>                     (the model, hanging from the object)
//     <soundsource rid="SoundSource">...</soundsource>  (follows the object)
//     <soundtable rid="file://...">                      (lists "Entry" and "Exit")
//   </flag>
// The model joins the board pass and the match world's drawn effects at its first state (the
// effects again at every state: a match's reset empties them) and shows while the object is
// visible (a carried flag is not). Game thread only.
class NeutralLooksBody : public FlagLooks {
public:
    NeutralLooksBody(tq::Entity& object, const LookServices& services, ShownVisuals& shown);
    ~NeutralLooksBody() override;
    NeutralLooksBody(const NeutralLooksBody&) = delete;
    NeutralLooksBody& operator=(const NeutralLooksBody&) = delete;

    void enterState(std::string_view state) override;
    void followPath(std::string_view path) override;
    void playSound(std::string_view list) override;

    // Null when the file defines no model.
    tq::Entity* look() const { return look_; }
    BoardSound& sound() { return sound_; }

private:
    // The model shows as the object does, in the board pass and the drawn effects from now on.
    void followObject();
    void undoObjectTurn();

    tq::Entity& object_;
    LookServices services_;
    ShownVisuals& shown_;
    tq::Entity* look_ = nullptr;
    // The model's own place and turn under its object, as its file gives them.
    tq::Vector3 offset_;
    tq::Quaternion turn_;
    // The area whose drawn effects the model joined; null until it joins.
    tq::WorldArea* area_ = nullptr;
    BoardSound sound_;
    bool inPass_ = false;
};
