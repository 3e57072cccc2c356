#pragma once

#include "game/rules/match_context.h"
#include "tests/engine/core/message_bus_fixture.h"
#include "tests/game/match/data_folder_fixture.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/recording_presentation.h"

#include <string>

namespace tq::test {

// A match's surroundings: a data folder of the test's own, a bus on a driven clock (channel 7 is
// the match clock), and a match context of the test's own on them, its looks from a recording
// presentation.
class RulesFixture : public DataFolderFixtureOf<MessageBusFixture> {
protected:
    MatchContext& match() { return context; }

    // Writes the skill's definition ("properties" with the given children) into its key's folder.
    void skillFile(const std::string& folder, const std::string& file, const std::string& children) {
        write("data/skills/" + folder + "/" + file, "<properties>" + children + "</properties>");
    }

    // The match clock: advance(seconds) then pump, as a frame does.
    void frame(double seconds) {
        advance(seconds);
        bus.pump();
    }

    RecordingPresentation presentation;
    MatchContext context{{.clock = clock, .bus = bus, .resources = &manager, .presentation = &presentation}};
};

} // namespace tq::test
