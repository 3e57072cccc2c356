// Offers arbitrary bytes as a brain file to a brain bound to a side of five skills. The brain
// either reads it (finite personality numbers; at most one record per skill, in bar order, each
// naming its own slot) or is refused and keeps its defaults.
#include "game/ai/ai_brain.h"
#include "tests/game/ai/ai_match.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr SkillKey kBar[] = {101, 102, 201, 305, 801};

tq::test::AIMatch& boundScene() {
    static tq::test::AIMatch scene;
    static const bool filled = [] {
        for (int slot = 0; slot < 5; ++slot)
            scene.skill(1, slot, kBar[slot], slot == 3 ? EffectTargetKind::Tile : EffectTargetKind::None);
        return true;
    }();
    static_cast<void>(filled);
    return scene;
}

bool keptDefaults(const AIBrain& brain) {
    return brain.skills.records.empty() && brain.type == 0 && brain.decisiontime == 1.2f && brain.attackweight == 10.0f &&
           brain.defenseweight == 15.0f && brain.supportweight == 2.0f && brain.controlweight == 5.0f &&
           brain.aggresiveness == 1.0f && brain.control == 1.0f;
}

bool readWell(const AIBrain& brain, const GamePlayer& side) {
    for (float value : {brain.decisiontime, brain.aggresiveness, brain.defensiveness, brain.supportiveness,
                        brain.control, brain.attackweight, brain.defenseweight, brain.supportweight, brain.controlweight}) {
        if (!std::isfinite(value))
            return false;
    }
    if (std::isnan(brain.drunkAt) || brain.skills.records.size() > side.skills.size())
        return false;
    int32_t previous = -1;
    for (const AISkillProperties& record : brain.skills.records) {
        const auto slot = static_cast<size_t>(record.slot);
        if (record.slot <= previous || slot >= side.skills.size() || record.skill != side.skills[slot].get() ||
            record.key != record.skill->key())
            return false;
        previous = record.slot;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    tq::test::AIMatch& scene = boundScene();
    scene.resources.clearXmlDocuments();
    const std::string path = dir.write("brain.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    AIBrain brain;
    brain.setPath(path);
    brain.bind(scene.match.brainBinding(), scene.side(1));
    const bool read = brain.state() == tq::ResourceState::Loaded;
    if (read ? !readWell(brain, scene.side(1)) : !keptDefaults(brain))
        std::abort();
    return 0;
}
