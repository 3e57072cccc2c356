#pragma once

#include "engine/core/resource.h"
#include "game/rules/match_result.h"

#include <cstdint>
#include <vector>

class MatchContext;

// The rules of one match: when it ends and with which result, the scores the towers show, the
// music and what the match casts at its start. A mode file names a mode class by its name or its
// alias; every mode answers the family "GC__", so the match accepts any of them. The match reads
// the file, binds the mode to itself, and calls it at fixed points of the match's life.
//
// Game thread, except reading and binding on the match loader task.
class GameController : public tq::Resource {
public:
    static constexpr tq::TypeId kTypeId = tq::makeTag("GC__");

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId; }
    void clear() override {}

    // Takes the match the mode plays in and makes what the mode file asked for in it (the towers);
    // false, with a log line, when the mode cannot play there.
    virtual bool bindMatch(MatchContext& context) = 0;
    virtual void prepare() = 0;
    // Play begins, with the match's global effects.
    virtual void start(const std::vector<int32_t>& globalEffects) = 0;
    // Once a frame of play.
    virtual void update() = 0;
    // Ends the match at the next update with the result.
    virtual void forceEnd(MatchResult result) = 0;
};
