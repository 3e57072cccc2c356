#pragma once

#include "engine/core/resource.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/transform.h"
#include "game/rules/visual_entity.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tq::test {

// An entity of a visual that writes down what it is told ("enter at 1", "world", "texID 3") and
// answers each stage's end as the time it is told plus its element's "enter" or "exit" seconds
// (absent or below 0: the stage does not end). For tests and fuzzing: <entity
// rid="RecordedVisualEntity" enter="3" exit="0.5"/>.
class RecordedVisualEntity : public Resource, public VisualEntity {
    TQ_RESOURCE_CLASS(RecordedVisualEntity)

    void clear() override {}
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* /*manager*/) override {
        element->QueryDoubleAttribute("enter", &enterSeconds);
        element->QueryDoubleAttribute("exit", &exitSeconds);
        return ResourceState::Loaded;
    }

    void attachTo(Transform* to) override { parent = to; }
    double switchStage(VisualStage stage, double now) override {
        const bool entering = stage == VisualStage::Enter;
        note(std::string(entering ? "enter" : "exit") + " at " + number(now));
        const double seconds = entering ? enterSeconds : exitSeconds;
        return seconds < 0 ? -1 : now + seconds;
    }
    void enterWorld(MatchContext& /*match*/) override {
        inWorld = true;
        note("world");
    }
    void leaveWorld() override {
        inWorld = false;
        note("gone");
    }
    void setTextureIndex(uint32_t index) override { note("layer " + std::to_string(index)); }
    void setTexId(int32_t id) override { note("texID " + std::to_string(id)); }
    void mirror() override { note("mirror"); }
    Transform& shakeTarget() override { return local; }

    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    double enterSeconds = -1;
    double exitSeconds = -1;
    Transform* parent = nullptr;
    Transform local;
    bool inWorld = false;
    std::vector<std::string> calls;

private:
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    void note(std::string line) { calls.push_back(std::move(line)); }
};

TQ_REGISTER_RESOURCE(RecordedVisualEntity);

} // namespace tq::test
