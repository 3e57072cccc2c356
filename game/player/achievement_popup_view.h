#pragma once

namespace tq {
class SoundBuffer;
}

// What a player sees and hears of an unlock: the popup that shows the achievement's texts (the
// string-table entries "AchievementName" and "AchievementDesc", set before show) and its sound.
// The achievements control drives it; the presentation gives it its body, until then the null
// view stands in. Game thread only.
class AchievementPopupView {
public:
    virtual ~AchievementPopupView() = default;

    // Refreshes the texts, plays the animation "Pop" and fades in over the popup's fade time.
    virtual void show() = 0;
    // Plays the animation "Depop" and fades out over the popup's fade time.
    virtual void hide() = 0;
    // From show until hide.
    virtual bool showing() const = 0;
    // Plays the sound from its start on the popup's source at the gain.
    virtual void playSound(tq::SoundBuffer& sound, float gain) = 0;
};

// Shows nothing and plays nothing; only knows whether it would be showing.
class NullAchievementPopupView : public AchievementPopupView {
public:
    void show() override { showing_ = true; }
    void hide() override { showing_ = false; }
    bool showing() const override { return showing_; }
    void playSound(tq::SoundBuffer&, float) override {}

private:
    bool showing_ = false;
};
