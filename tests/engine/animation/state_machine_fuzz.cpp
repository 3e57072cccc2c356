// Reads arbitrary text as an animation state machine without a resource manager, then drives it
// as game code and the skeletal job do: goToState, followPath and timeToStateEnd with the ids of
// the names the text holds, and update and evaluate over a run of clock times chosen by the
// input's bytes. Every call must return: no exit loop or locked chain may hang.
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/skeleton.h"
#include "engine/animation/skeleton_pose.h"

#include <tinyxml2.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The name id of every "name" and "target" attribute in the document, and 0 (the exit).
void collectIds(const tinyxml2::XMLElement* element, std::vector<tq::NameId>& ids) {
    for (; element; element = element->NextSiblingElement()) {
        for (const char* key : {"name", "target"})
            if (const char* text = element->Attribute(key))
                ids.push_back(tq::hashString(text));
        collectIds(element->FirstChildElement(), ids);
    }
}

tq::Skeleton makeSkeleton() {
    tq::Skeleton skeleton;
    skeleton.addJoints({tq::SkeletonJoint("root", "", tq::Matrix4x4{}, tq::Matrix4x4{}),
                        tq::SkeletonJoint("arm", "root", tq::Matrix4x4{}, tq::Matrix4x4{})});
    return skeleton;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    static const tq::Skeleton skeleton = makeSkeleton();
    tq::AnimationStateMachine machine;
    machine.loadFromXml(document.RootElement(), nullptr);
    std::vector<tq::NameId> ids{0};
    collectIds(document.RootElement(), ids);
    tq::SkeletonPose pose;
    pose.setSkeleton(&skeleton);
    const float steps[] = {0.0f, 0.05f, 0.3f, 1.0f, 7.5f, 1000.0f, -2.0f, std::numeric_limits<float>::infinity()};
    float now = 0;
    for (size_t k = 0; k < 24; ++k) {
        const uint8_t byte = size ? data[(k * 7) % size] : 0;
        const tq::NameId id = ids[byte % ids.size()];
        switch (byte % 4) {
        case 0: machine.goToState(id, now); break;
        case 1: machine.followPath(id, now); break;
        default: machine.timeToStateEnd(now); break;
        }
        machine.findBlenderNode(id, ids[(byte / 4) % ids.size()]);
        now += steps[(byte / 16) % (k < 20 ? 7 : 8)];
        machine.update(now);
        machine.evaluate(0, now, 1, pose);
    }
    return 0;
}
