#pragma once

#include "engine/core/key_sort.h"
#include "engine/core/message_timer.h"
#include "engine/core/subscription.h"
#include "engine/core/thread_annotations.h"
#include "engine/core/vector.h"
#include "engine/physics/collision_result.h"
#include "game/match/fight_centres.h"
#include "game/match/game_profile.h"
#include "game/match/match_brain.h"
#include "engine/input/input_subscription.h"
#include "game/match/net_link.h"
#include "game/match/snapshot_index.h"
#include "game/rules/match_context.h"
#include "game/rules/match_operations.h"

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class InputContext;
class StringTable;
} // namespace tq

class AchievementsControl;
class CombatPrompt;
class Effect;
class GameController;
class NeutralObject;
class CaptureModeFlag;
class BoardCheckpoint;
class BoardLane;
class Tower;
struct NetFlagState;
class NetSnapshot;
struct NetElementalState;
class VisualFX;

// The rectangle the raw mouse keeps the cursor in, in window pixels, and whether one pointer
// serves the window (a lone human) rather than two.
struct CursorArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool singlePointer = true;

    bool operator==(const CursorArea&) const = default;
};

// The match module: loads, starts, runs and ends a match. It owns the match's context (its
// generator, id counters, board, players and the world of its units and effects) on the engine
// services it is given, and the game mode, so that several modules run side by side in one
// process. The application owns one and publishes it for instance();
// everything else is handed its module or its context.
//
// A match's life: load and start on a loader task, "GameModule_Ready" once both the start and
// the world's first area are done, beginMatch, update once a frame, beginMatch again to restart,
// unload. Game thread only, except load and start, which run while the game thread leaves the
// match alone (the ready flags are shared under a lock).
class GameModule : public MatchOperations {
public:
    // The application's module; one must have been published.
    static GameModule& instance();
    // The application publishes its module, unless one is published already, and withdraws it
    // before deleting it (a module not published is left alone).
    static void publishInstance(GameModule& module);
    static void withdrawInstance(GameModule& module);

    explicit GameModule(const MatchEnvironment& environment);
    GameModule(const GameModule&) = delete;
    GameModule& operator=(const GameModule&) = delete;
    ~GameModule() override;

    // Side 1's or side 2's player; null for any other number.
    GamePlayer* player(int side) { return context.player(side); }
    // The match's units and effects and the ways in and out of it.
    MatchWorld& world() { return context.world; }
    // The shared cooldown of the name, made inactive with default duration 0 when new.
    std::shared_ptr<Cooldown> sharedCooldown(const std::string& name) { return context.sharedCooldown(name); }

    // Game-thread preparation before the loader task: the presentation makes the match's screens.
    // True.
    bool prepare();
    // Set-up on the loader task: the world's five groups, the game configuration's "GameConfig"
    // ("cooldowns", "aerialRail", "smartresources", "killsmessage"), the kill prompts, and the
    // collision detector's groups and seven rules. True.
    bool load();
    // Applies the match definition on the loader task: board, game mode and towers, map, players,
    // skills, rates, tower hit points, starting effects, each side's brain. False, with a log
    // line, no Ready and the match not begun, when the board, the map or the mode cannot serve.
    bool start(GameProfile& definition);
    // Posts "GameModule_Ready" when both the start and the first area are done, once per start.
    void postReadyWhenComplete();
    // Starts play (and restarts it); false without a finished start.
    bool beginMatch();
    // Clears the match and sets both sides up again from the profile; binds each brain to its side.
    void reset();
    // What a brain is bound with: the rules' context, the mode, and the profile's global effects
    // and difficulty (none without a profile).
    BrainBinding brainBinding();
    // Tears the match down.
    void unload();
    // One frame of play, nothing unless a match runs unpaused: clean-up, income, effects, lanes,
    // units, the dead, the mode, the stepped brains (side 1's, then side 2's); then, where this
    // machine decides the match, the frame's contacts into fights (nearest first), tower strikes
    // and captures.
    void update();
    // Offline only: stops or starts the match's clocks (channels 7, 16, 0, 1, 2), its sounds and
    // the pause panel.
    void setPaused(bool value) override;
    void setSoundsEnabled(bool value);
    // The cursor's rectangle and pointers for the window's size: a box in the middle for two local
    // humans, nearly the whole window for one.
    void layoutCursorArea();
    void takeWindowSize();

    void noteSkillEffect(SkillKey key) override;
    void clearSkillEffectMark(SkillKey key) override;
    // A fight kicks the shake range up unless a quiet second passed; a tower hit does the same
    // after the delay, quiet being twice the shake's duration.
    void shakeOnAttack() override;
    void shakeOnTowerHit(double delay) override;
    void recordTowerStrike(const Elemental& unit) override;
    MatchOutcome endMatch(MatchResult result) override;
    // The online check forgets the unit's strikes.
    void forgetUnit(const Elemental& unit) override;
    // Stores one of the end screen's fixed texts under the token.
    void setEndText(std::string_view token, std::string_view text);

    // Appends the unsigned numbers of the text, commas counting as blanks, until one fails to read.
    static void parseKillStages(std::string_view text, std::vector<uint32_t>& out);

    MatchContext context;
    Board& board = context.board;
    // The match being played; null outside a match.
    GameProfile* profile = nullptr;
    // The entry, end and pause screens and the skill bars' showing, from the presentation.
    MatchScreens& screens() const { return *screens_; }
    std::unique_ptr<GameController> gameMode;
    std::vector<int32_t> globalEffects;
    // The contact lists of the seven collision rules.
    tq::CollisionResult contacts;
    // Side 1's and side 2's computer player (null: none), made at the start from the side's brain
    // file, and whether update steps it (the side's "ai" flag, when it has a brain).
    std::array<std::unique_ptr<MatchBrain>, 2> brains;
    std::array<bool, 2> brainStepped{};

    // Where the match writes the texts its screens show: the holder of the current language's
    // table; null, no texts.
    std::atomic<tq::StringTable*>* strings = nullptr;
    // The window's size in pixels now, which a match takes as it begins: a resize while no match
    // was loaded reached none. Without it the last size the match heard of stays.
    std::function<tq::Vector2()> windowSize;
    // The result the last endMatch was given; none before any.
    std::optional<MatchResult> lastResult;
    bool prepared = false;
    // Where the match is in its life, and the mode's match time and scores, in the context.
    bool& running = context.play.running;
    bool& inProgress = context.play.inProgress;
    bool& paused = context.play.paused;
    double& matchTime = context.state.matchTime;
    std::array<int32_t, 2>& score = context.state.score;
    // Only weak units, only giants of a local human have struck the enemy tower so far.
    bool allWeakStrikes = true;
    bool allGiantStrikes = true;
    // "shake": seconds, jitters a second, the envelope's curve, and the range's growth per fight
    // and per tower hit. The ranges themselves live across matches.
    float shakeDuration = 0;
    float shakeFrequency = 0;
    std::string shakeDecay;
    tq::Vector3 combatShakePower{};
    tq::Vector3 attackShakePower{};
    tq::Vector3 shakeLower{0.01f, 0.01f, 0};
    tq::Vector3 shakeUpper{0.01f, 0.01f, 0};
    double lastShakeTime = 0;
    // "numbershake": the kill counter's shake range, frequency and seconds.
    float numberShakeMax = 0;
    float numberShakeMin = 0;
    float numberShakeFrequency = 0;
    float numberShakeDuration = 0;
    // The window's size in pixels ("WindowResize").
    int32_t windowWidth = 1280;
    int32_t windowHeight = 720;
    CursorArea cursorArea;
    // The match's input contexts while a match is loaded: the debug one (pushed disabled) and the
    // players' (data/input/gameplay.kctx); null when absent.
    tq::InputContext* debugContext = nullptr;
    tq::InputContext* gameplayContext = nullptr;

    // Online play between a deciding host and a replaying guest. The host announces what it
    // decides (delivered at once on the bus, where the link takes it); the guest replays the
    // announcements on its own units; the host's snapshots bring the guest in line after repeated
    // disagreement (strikes) or at once when urgent. Ids are network ids: a unit's own, and the
    // one the peer gave it.
    void postCombatEvent(Elemental& first, Elemental& second);
    void postTowerHitEvent(Elemental& unit, Tower& tower);
    void postCheckpointCapture(Elemental& unit, BoardCheckpoint& checkpoint);
    bool onServerCombatEvent(const tq::Message& message);
    bool onServerTowerHitEvent(const tq::Message& message);
    bool onServerCheckpointCapture(const tq::Message& message);
    bool onServerCreateElemental(const tq::Message& message);
    bool onPeerDisconnected(const tq::Message& message);
    // The host hears the guest's snapshots only to learn peer ids (Partial); the guest applies the
    // host's whole (Whole).
    enum class SnapshotScope : bool { Whole, Partial };
    void applySnapshot(const NetSnapshot& snapshot, SnapshotScope scope);
    // During applySnapshot: the side's unit already paired with the record, else the nearest
    // unpaired unit of its key within 1 (the first of equals); null otherwise.
    Elemental* matchSnapshotUnit(const NetElementalState& record, int sideIndex);
    Elemental* createSnapshotUnit(const NetElementalState& record, GamePlayer& side);
    // The lanes a snapshot holds (the first five); a board with more says so once per match.
    size_t syncedLanes();

    // Where an urgent snapshot goes at the end of an online match; null without a link.
    NetLink* netLink = nullptr;
    // Strike counts of the guest: by the host's id of a record, by a local unit's own id, by flag
    // id; per lane and per tower side. Entries are erased, not zeroed, so the maps hold live ids.
    std::unordered_map<uint32_t, int32_t> unitStrikes;
    std::unordered_map<uint32_t, int32_t> strayUnitStrikes;
    std::unordered_map<int32_t, int32_t> flagStrikes;
    std::array<int32_t, 5> laneOwnerStrikes{};
    std::array<int32_t, 5> laneEffectStrikes{};
    std::array<int32_t, 2> towerStrikes{};
    int32_t strikeLimit = 5;
    // The host's word ("ServerCreateElemental", a snapshot's record) makes no unit on a side that
    // holds this many already (a side of a real match holds well under a hundred at once); the
    // first refusal of a match is logged.
    static constexpr size_t kMaxUnitsAtPeersWord = 512;

private:
    void readConfig(const tinyxml2::XMLElement* config);
    void readCooldowns(const tinyxml2::XMLElement* config);
    void readKillsMessage(const tinyxml2::XMLElement* config);
    void readShake(const tinyxml2::XMLElement* config);
    void applyNumberShake();
    void onPauseAction();
    // Grows the range by the power unless `quiet` seconds passed since the last kick, then
    // restarts the jitter.
    void kickShake(double quiet, const tq::Vector3& power);
    void resolveFights();
    void resolveTowerHits(uint64_t rule);
    // Rule 0's contacts, nearest pair first, equals in their order.
    void sortFights();
    void addWorldGroups();
    void setUpCollisions();
    void loadPrompts();
    bool loadBoard();
    bool loadGameMode();
    bool loadMap();
    void setUpSide(GamePlayer& side, const PlayerSetup& setup);
    void setUpSideForPlay(GamePlayer& side, const PlayerSetup& setup);
    void castStartEffects(GamePlayer& side, const PlayerSetup& setup);
    // The medal a challenge mode's end earned (-1 none), from its rewards' thresholds.
    int32_t medalOf() const;
    // The end texts, the towers' ends and the series victories; the outcome.
    // One log line: the result and both towers' hit points.
    void logEnd(MatchResult result);
    MatchOutcome writeResults(MatchResult result, bool challenge);
    void writeScores();
    void showResults(MatchResult result, bool best);
    void endUnits();
    void unlockEndAchievements(MatchResult result, int32_t difficulty);
    void unlockEliteWins(AchievementsControl& achievements) const;
    void restartMatchClock();
    void keepPlayerRecords();
    bool isLoneHuman(int side) const;
    enum class ReadyPart : bool { Start, Area };
    // Marks the part done and posts Ready when that completes the start.
    void markReady(ReadyPart part);
    // Whether both parts are done and Ready was not posted for this start yet (it counts as
    // posted from then on): setting a part and this test take one lock, so one thread posts.
    bool takeReady() TQ_REQUIRES(readyLock_);
    tq::WorldArea* worldArea() const;
    // The checkpoint contacts of rule 3 or 4 start captures.
    void resolveCaptures(uint64_t rule);
    // The neutral contacts of rule 5 or 6: each unit interacts with the object it touches.
    void resolveNeutralContacts(uint64_t rule);
    // Online, "HostFlagInteract" for an interaction the object allows.
    void postFlagInteract(Elemental& unit, NeutralObject& object);

    void subscribeNetHandlers();
    void resetSyncState();
    void indexSnapshot();
    void indexPairing(int sideIndex);
    void indexRecords(const std::vector<NetElementalState>& records, int sideIndex);
    void syncUnits(const NetSnapshot& snapshot, SnapshotScope scope);
    // A record, its side (0 or 1) and its place in the side's list.
    struct ListedRecord {
        const NetElementalState& record;
        int sideIndex;
        size_t position;
    };
    void syncRecord(const ListedRecord& listed, const NetSnapshot& snapshot, SnapshotScope scope);
    Elemental* unitOfNetId(uint32_t netId, int sideIndex, size_t position);
    void syncTowers(const NetSnapshot& snapshot);
    void syncLanes(const NetSnapshot& snapshot);
    void syncLaneOwner(BoardLane& lane, size_t i, const NetSnapshot& snapshot);
    void syncLaneEffect(BoardLane& lane, size_t i, const NetSnapshot& snapshot);
    void syncRates(const NetSnapshot& snapshot);
    void syncFlags(const NetSnapshot& snapshot);
    void syncFlag(CaptureModeFlag& flag, const NetFlagState& record);
    // True when the strikes ran out and the flag is asked for.
    bool strikeUnknownFlag(const NetFlagState& record, int32_t reason);
    void forgetUnreportedFlags(const NetSnapshot& snapshot);
    void forgetUnreportedRecords(const NetSnapshot& snapshot);
    bool mayMakeUnitForPeer(GamePlayer& side);
    void killStrayUnits(const NetSnapshot& snapshot);
    // The host's last snapshot of an online match, so that the guest ends on its state.
    void sendEndSnapshot();
    // On the end screen, the peer's departure shows once.
    void notePeerGone(bool error);

    // The snapshot's look-up tables, kept between snapshots.
    SnapshotIndex snapshotIndex_;
    std::vector<Elemental*> unitsToKill_;
    bool extraLanesLogged_ = false;
    bool peerUnitCapLogged_ = false;
    // A unit made from a record took an own id from the host: two units may share one from now on,
    // so ids are looked up in list order rather than at the record's position.
    bool netIdsShared_ = false;
    std::vector<tq::Subscription> netSubscriptions_;

    tq::Mutex readyLock_;
    bool startDone_ TQ_GUARDED_BY(readyLock_) = false;
    bool areaLoaded_ TQ_GUARDED_BY(readyLock_) = false;
    bool readyPosted_ TQ_GUARDED_BY(readyLock_) = false;
    // The fights' distances, units (each fight's pair as its contact names them) and order.
    std::vector<float> fightDistances_;
    std::vector<std::pair<Elemental*, Elemental*>> fightUnits_;
    tq::StableValueOrder fightOrder_;
    FightCentres fightCentres_;
    std::vector<tq::Contact> sortedFights_;
    std::vector<std::pair<Elemental*, Elemental*>> sortedFightUnits_;
    void pushInputContexts();
    void removeInputContexts();
    // The feed's rectangle and flags for the cursor area.
    void applyCursorArea(bool twoLocal);

    tq::InputSubscription pauseListener_;
    // The delayed kick of a tower hit.
    tq::MessageTimer shakeTimer_;
    tq::Subscription resizeSubscription_;
    tq::Subscription countdownSubscription_;
    // "WM_AreaLoaded" and "GameModule_Pause", on the match's bus.
    std::vector<tq::Subscription> matchSubscriptions_;
    std::unique_ptr<MatchScreens> screens_ = std::make_unique<NullScreens>();
};
