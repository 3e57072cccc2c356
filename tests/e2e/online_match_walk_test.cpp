// Two games of the built binary play an online match as two players would. From the online draft
// the chooser clicks Combat and a global effect; both take skill tiles and click Fight; both games
// load the match, which the host decides. The host's player casts by keys with lane clicks until a
// tower falls (the guest casts a few times too); both games log the same result, show the online
// results and come back to the draft, where the other player chooses. Another walk kills the
// guest's game in the match: within the link's time-out the host's match ends, won by the host as
// a plain departure of the peer is, and the host runs on to its results.
#include "tests/e2e/online_walk.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tq::test::OnlineGame;
using tq::test::WalkShot;
using tq::test::around;
using tq::test::endingOf;
using tq::test::isDraft;
using tq::test::isDrawn;
using tq::test::kFight;
using tq::test::kLanes;

// Points of the 1280x720 screen: the chooser's Combat, the middle global effect's icon, the first
// skill tiles (air, water, fire, earth), the draft's first slots and the warning's Yes.
constexpr int kCombat[2] = {480, 293};
constexpr int kMiddleEffect[2] = {640, 215};
constexpr int kSkillTiles[4][2] = {{480, 100}, {480, 185}, {480, 270}, {566, 100}};
constexpr int kSlots[4][2] = {{164, 432}, {250, 432}, {336, 432}, {422, 432}};
constexpr int kWarningYes[2] = {553, 407};
// The online results' Finish.
constexpr int kFinish[2] = {544, 504};
// A right click takes a tile into the draft, or takes it out again.
constexpr unsigned kRightButton = 3;

// Loading the match on a busy machine; the match itself, whose clock slows with slow frames.
constexpr auto kLoadTimeout = 300s;
constexpr auto kMatchTimeout = 600s;
// The guest is given this long to have one of its casts relayed by the host.
constexpr auto kGuestCasting = 60s;
constexpr auto kBetweenInputs = 120ms;
// The link's time-out for a silent peer (five seconds) with room for a slow frame or two.
constexpr auto kPeerLost = 20s;

// The chooser's mode buttons: slate blue.
bool isModeButton(const uint8_t* bgra) {
    return bgra[0] > 100 && bgra[0] < 135 && bgra[1] > 60 && bgra[1] < 90 && bgra[2] > 40 && bgra[2] < 65;
}
bool showsModeChoice(const WalkShot& s) { return isDraft(s) && around(s, kCombat, isModeButton); }
bool showsResults(const WalkShot& s) { return isDrawn(s) && around(s, kFinish, tq::test::isTeal); }
// The results' orange notice above Finish that the opponent left the match.
bool isNoticeOrange(const uint8_t* bgra) { return bgra[2] > 200 && bgra[1] > 120 && bgra[1] < 200 && bgra[0] < 90; }
bool showsOpponentLeft(const WalkShot& s) { return showsResults(s) && s.count(490, 424, 790, 442, isNoticeOrange) > 400; }

// Whether the slot's box looks otherwise than in the shot before the pick: a skill's icon in it.
bool slotChanged(const WalkShot& now, const WalkShot& before, const int (&slot)[2]) {
    const auto x = static_cast<size_t>(slot[0]), y = static_cast<size_t>(slot[1]);
    size_t changed = 0, all = 0;
    for (size_t row = y - 12; row < y + 12; row += 2)
        for (size_t column = x - 16; column < x + 16; column += 2, ++all) {
            const uint8_t* a = now.at(column, row);
            const uint8_t* b = before.at(column, row);
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60 ? 1 : 0;
        }
    return changed * 4 > all;
}

class OnlineMatchWalkGlTest : public tq::test::OnlineWalk {
protected:
    // Asked to end as a desktop's log-out asks: the game's exit status (-1 when it did not end, or
    // was ended by a signal).
    static int quit(OnlineGame& game) {
        if (!game.process().running())
            return -1;
        game.process().signal(SIGTERM);
        return game.process().wait(tq::test::kOnlineTimeout);
    }
    // The chooser clicks Combat and the middle global effect; the host hears both.
    void chooseGame(OnlineGame& chooser) {
        const std::string slot = std::to_string(chooser.slot());
        ASSERT_TRUE(actUntilLogged([&] { chooser.clickAt(kCombat[0], kCombat[1]); }, host(),
                                   "Player " + slot + " requests game mode: 0"))
            << host().log();
        ASSERT_TRUE(actUntilLogged([&] { chooser.clickAt(kMiddleEffect[0], kMiddleEffect[1]); }, host(),
                                   "Player " + slot + " requests GE: "))
            << host().log();
    }
    // Each tile right-clicked until its slot shows it; a click a busy game missed is made again.
    static void pickSkills(OnlineGame& game) {
        ASSERT_TRUE(game.screenshot(game.last));
        const WalkShot before = game.last;
        for (size_t i = 0; i < 4; ++i)
            ASSERT_TRUE(game.until([&] { game.clickAt(kSkillTiles[i][0], kSkillTiles[i][1], kRightButton); },
                                   [&](const WalkShot& s) { return slotChanged(s, before, kSlots[i]); }))
                << game.name() << "'s slot " << i << " stays empty";
        game.keep("skills-picked");
    }
    // Fight, and Yes to the warning of a draft with free slots, until the host has the draft.
    void fight(OnlineGame& game) {
        ASSERT_TRUE(actUntilLogged([&] {
            game.clickAt(kFight[0], kFight[1]);
            std::this_thread::sleep_for(1s);
            game.clickAt(kWarningYes[0], kWarningYes[1]);
        }, host(), "Player " + std::to_string(game.slot()) + " Draft OK")) << host().log();
    }
    // From the draft's beginning into the match, each window read back there.
    void reachMatch() {
        ASSERT_NO_FATAL_FAILURE(reachDraft());
        OnlineGame& chooser = this->chooser();
        ASSERT_TRUE(chooser.until([] {}, showsModeChoice)) << "the chooser is not offered the game";
        chooser.keep("choosing");
        ASSERT_TRUE(waiter().screenshot(waiter().last));
        EXPECT_FALSE(showsModeChoice(waiter().last)) << "the waiting player is offered the game too";
        ASSERT_NO_FATAL_FAILURE(chooseGame(chooser));
        for (OnlineGame* game : {ann_.get(), bo_.get()})
            ASSERT_NO_FATAL_FAILURE(pickSkills(*game));
        for (OnlineGame* game : {ann_.get(), bo_.get()})
            ASSERT_NO_FATAL_FAILURE(fight(*game));
        for (const char* ready : {"Player 0 OK", "Player 1 OK"})
            ASSERT_TRUE(host().awaitLog(ready, kLoadTimeout)) << host().log();
        for (OnlineGame* game : {ann_.get(), bo_.get()}) {
            ASSERT_TRUE(game->until([] {}, [](const WalkShot& s) { return isDrawn(s) && !isDraft(s); }))
                << game->name() << " does not show the match";
            game->keep("match");
        }
    }

    // The host's player casts each skill key in turn, its unit sent down the next lane by a click,
    // until the host logs the match's end; the guest casts too until the host relays one of its
    // casts. Prints how long the match took.
    void playMatch() {
        OnlineGame& host = this->host();
        OnlineGame& guest = this->guest();
        const KeySym skills[4] = {XK_1, XK_2, XK_3, XK_4};
        const std::string guestCast = "Player " + std::to_string(guest.slot()) + " sending skill";
        const auto begun = std::chrono::steady_clock::now();
        bool guestCasting = true;
        for (int cast = 0; host.log().find("\nMatch ended: ") == std::string::npos; ++cast) {
            const auto played = std::chrono::steady_clock::now() - begun;
            ASSERT_LT(played, kMatchTimeout) << host.log();
            ASSERT_TRUE(host.process().running() && guest.process().running());
            guestCasting = guestCasting && played < kGuestCasting && host.log().find(guestCast) == std::string::npos;
            for (OnlineGame* game : {&host, guestCasting ? &guest : nullptr}) {
                if (!game)
                    continue;
                game->tap(skills[cast % 4]);
                std::this_thread::sleep_for(kBetweenInputs);
                game->clickAt(kLanes[cast % 3][0], kLanes[cast % 3][1]);
                std::this_thread::sleep_for(kBetweenInputs);
            }
        }
        std::cout << "The match took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count()
                  << " s" << std::endl;
        EXPECT_NE(host.log().find(guestCast), std::string::npos) << "no cast of the guest reached the host";
    }
};

TEST_F(OnlineMatchWalkGlTest, BothGamesPlayAMatchAndComeBackToTheDraftWithTheOtherChoosing) {
    ASSERT_NO_FATAL_FAILURE(reachMatch());
    OnlineGame& firstChooser = chooser();
    OnlineGame& nextChooser = waiter();
    ASSERT_NO_FATAL_FAILURE(playMatch());

    // Both log the same result, a side's win by its tower's fall.
    ASSERT_TRUE(guest().awaitLog("\nMatch ended: ")) << guest().log();
    const tq::test::Ending ending = endingOf(host().log());
    std::cout << "The match ended: " << ending.line << std::endl;
    EXPECT_EQ(ending.line, endingOf(guest().log()).line);
    ASSERT_TRUE(ending.result == 1 || ending.result == 2) << ending.line;
    EXPECT_TRUE(ending.result == 1 ? ending.line.ends_with(" and 0") : ending.line.find("towers 0 and") != std::string::npos)
        << "the loser's tower stands: " << ending.line;
    // Only the deciding machine judges a relayed cast, and says so when it refuses one.
    EXPECT_EQ(guest().log().find("Relayed cast"), std::string::npos) << "the guest decided: " << guest().log();
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        ASSERT_TRUE(game->until([] {}, showsResults)) << game->name() << " shows no results";
        game->keep("results");
    }

    // The rematch's countdown over, the server pairs the players again and the other one chooses.
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        ASSERT_TRUE(tq::test::pollUntil([&] { return tq::test::countOf(game->log(), "Player ID assigned: ") >= 2; },
                                        kLoadTimeout, tq::test::kOnlinePoll))
            << game->log();
        ASSERT_TRUE(game->until([] {}, isDraft)) << game->name() << " is not back in the draft";
    }
    ASSERT_TRUE(nextChooser.until([] {}, showsModeChoice)) << "the other player is not offered the game";
    nextChooser.keep("choosing-next");
    ASSERT_TRUE(firstChooser.screenshot(firstChooser.last));
    EXPECT_FALSE(showsModeChoice(firstChooser.last)) << "the first chooser chooses again";
    firstChooser.keep("waiting-next");
    ASSERT_TRUE(actUntilLogged([&] { nextChooser.clickAt(kCombat[0], kCombat[1]); }, host(),
                               "Player " + std::to_string(nextChooser.slot()) + " requests game mode: 0"))
        << host().log();
    for (OnlineGame* game : {ann_.get(), bo_.get()})
        EXPECT_EQ(quit(*game), 0) << game->name();
}

// The guest's game killed in the match: the host's link notices within its time-out and the match
// ends at once, the host's side the winner, its results telling that the opponent left; the host
// runs on and ends as asked.
TEST_F(OnlineMatchWalkGlTest, TheHostsMatchEndsWhenTheGuestIsKilledInIt) {
    ASSERT_NO_FATAL_FAILURE(reachMatch());
    OnlineGame& host = this->host();
    OnlineGame& guest = this->guest();
    guest.process().signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.awaitLog("\nMatch ended: ", kPeerLost)) << host.log();
    std::cout << "The host's match ended "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count()
              << " s after the kill" << std::endl;
    const tq::test::Ending ending = endingOf(host.log());
    EXPECT_EQ(ending.result, host.slot() + 1) << ending.line;
    ASSERT_TRUE(host.until([] {}, showsOpponentLeft)) << "the host's results tell nothing of the opponent leaving";
    host.keep("peer-lost");
    EXPECT_EQ(quit(host), 0);
}

} // namespace
