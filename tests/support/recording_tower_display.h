#pragma once

#include "game/rules/tower_display.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

// A tower's display that writes down what it is told, one line a call ("damage 4 from 0",
// "fade in 0.5", "flash bottom 0.5", "sound HitShield on 0").
class RecordingTowerDisplay : public TowerDisplay {
public:
    void showDamage(float damage, float previous) override {
        note("damage " + number(damage) + " from " + number(previous));
    }
    void fadeInDamage(float seconds) override { note("fade in " + number(seconds)); }
    void cutDamageFade() override { note("fade cut"); }
    void playHit() override { note("hit"); }
    void flashLight(TowerLight light, float seconds) override {
        note(std::string("flash ") + (light == TowerLight::Top ? "top " : "bottom ") + number(seconds));
    }
    void rest() override { note("rest"); }
    void playVictory() override { note("victory"); }
    void playDefeat() override { note("defeat"); }
    void playHitSound(std::string_view list, uint32_t source) override {
        note("sound " + std::string(list) + " on " + std::to_string(source));
    }

    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;

private:
    // Six significant digits, as the rules' single-precision levels deserve.
    static std::string number(float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    void note(std::string line) { calls.push_back(std::move(line)); }
};

} // namespace tq::test
