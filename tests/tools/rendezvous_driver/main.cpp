// A small online player for the rendezvous process test: "host" makes a lobby and answers the
// peer packet of whoever joins; "guest" lists lobbies, joins the first public one and greets its
// owner. Settings come from the user folder's "store.xml" and the environment, as the game's do.
// Each prints what it did, one line a step, and ends with status 0, or 1 after 20 seconds.
#include "engine/platform/store_client.h"
#include "engine/platform/store_settings.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

enum class Role { Host, Guest };

// One run of either role. The loop in main runs the store's callbacks, calls ask() while connected
// with no request under way, and reads packets until done is set. The callbacks capture this, so a
// Player must not move once start() has run.
struct Player {
    Role role = Role::Host;
    tq::StoreClient store;
    // True from the sending of a request until it fails; clearing it makes main ask again.
    bool asked = false;
    // Set for the host when its guest goes, for the guest when the host's answer has been read.
    bool done = false;
    uint64_t lobby = 0;

    void say(const std::string& line) {
        // The flush matters when stdout is a pipe: buffered lines would otherwise reach the reader
        // late.
        std::printf("\n%s", line.c_str());
        std::fflush(stdout);
    }

    void start() {
        for (auto kind : {tq::StoreCallbackKind::P2PSessionRequest, tq::StoreCallbackKind::LobbyChatUpdate})
            store.registerCallback(kind, [this](const tq::StoreCallbackData& data) { onCallback(data); });
    }

    void onCallback(const tq::StoreCallbackData& data) {
        if (data.kind == tq::StoreCallbackKind::P2PSessionRequest) {
            // Both roles accept, since a sender's packets cannot be read before that.
            store.acceptP2PSessionWithUser(data.userId);
        } else if (role == Role::Host && data.stateChange == 1) {
            say("joined " + std::to_string(data.userId));
        } else if (role == Role::Host) {
            // Any state change other than 1 counts as leaving, so a dropped guest ends the host's
            // run as well.
            say("left " + std::to_string(data.userId));
            done = true;
        }
    }

    void ask() {
        asked = true;
        if (role == Role::Host) {
            // Two places: the host and one guest.
            const tq::StoreCallHandle call = store.createLobby(2);
            store.registerCallResult(call, [this](const tq::StoreCallResultData& made) {
                if (made.ioFailure || made.result != tq::StoreClient::kResultOK) {
                    asked = false;
                    return;
                }
                lobby = made.lobbyId;
                store.setLobbyData(lobby, "name", store.getPersonaName() + "'s lobby");
                // Until the type reads "public", onList() passes this lobby over.
                store.setLobbyData(lobby, "type", "public");
                say("lobby " + std::to_string(lobby));
            });
            return;
        }
        const tq::StoreCallHandle call = store.requestLobbyList();
        store.registerCallResult(call, [this](const tq::StoreCallResultData& list) { onList(list); });
    }

    // Joins the first fitting lobby and leaves asked set. A failed, empty or unsuitable list falls
    // through to clear it, so a guest started before its host keeps asking.
    void onList(const tq::StoreCallResultData& list) {
        for (uint32_t i = 0; i < list.lobbyCount && !list.ioFailure; ++i) {
            const uint64_t found = store.getLobbyByIndex(static_cast<int32_t>(i));
            if (store.getLobbyData(found, "type") != "public" || store.getLobbyOwner(found) == store.userId())
                continue;
            const tq::StoreCallHandle call = store.joinLobby(found);
            store.registerCallResult(call, [this](const tq::StoreCallResultData& entered) { onEntered(entered); });
            return;
        }
        asked = false;
    }

    void onEntered(const tq::StoreCallResultData& entered) {
        // 1 means entered; after any other response, such as a full lobby, the guest starts over
        // from a new list.
        if (entered.enterResponse != 1) {
            asked = false;
            return;
        }
        lobby = entered.lobbyId;
        const uint64_t owner = store.getLobbyOwner(lobby);
        say("entered " + store.getLobbyData(lobby, "name") + " of " + store.getFriendPersonaName(owner));
        // Seven bytes: six characters and the closing zero.
        store.sendP2PPacket(owner, "Hello!", 7);
    }

    void readPackets() {
        char buffer[256];
        uint32_t size = 0;
        uint64_t sender = 0;
        // One byte is held back so that the terminator below fits even after a packet of 255
        // bytes.
        while (store.readP2PPacket(buffer, sizeof buffer - 1, size, sender)) {
            buffer[size] = '\0';
            say(std::string("packet ") + buffer + " from " + std::to_string(sender));
            if (role == Role::Host) {
                store.sendP2PPacket(sender, "Welcome!", 9);
            } else {
                // Leaving is what tells the host to finish, through its "left" branch.
                store.leaveLobby(lobby);
                done = true;
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "guest") != 0)) {
        std::fprintf(stderr, "usage: rendezvous_driver host|guest\n");
        return 2;
    }
    // May be null; the settings path is then empty, as a std::string cannot be built from a null
    // pointer.
    const char* folder = std::getenv("TQ_USER_FOLDER");
    enet_initialize();
    Player player;
    player.role = std::strcmp(argv[1], "host") == 0 ? Role::Host : Role::Guest;
    player.store.init();
    player.store.setOnlineSettings(
        tq::loadStoreSettings(folder ? std::string(folder) + "/store.xml" : std::string(), tq::currentStoreEnvironment()));
    player.start();
    // A steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player.done && std::chrono::steady_clock::now() < deadline) {
        player.store.runCallbacks();
        if (player.store.onlineConnected() && !player.asked)
            player.ask();
        player.readPackets();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The last messages leave before the connection ends.
    player.store.runCallbacks();
    player.store.shutdown();
    enet_deinitialize();
    return player.done ? 0 : 1;
}
