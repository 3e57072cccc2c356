#pragma once

namespace tq {

class TweenManager;

// What the tween manager sees of a tween: a step, and the manager the tween is registered with.
class TweenTaskBase {
public:
    virtual ~TweenTaskBase() = default;

    // Steps the tween by the current time of its clock channel; true when it has finished and is
    // to be dropped. Called on the game thread only.
    virtual bool update() = 0;
    virtual void setManager(TweenManager* manager) = 0;
    virtual void clearManager() = 0;
    // Null when the tween is not registered.
    virtual TweenManager* getManager() const = 0;
};

} // namespace tq
