#pragma once

#include "engine/platform/store_client.h"
#include "engine/platform/store_settings.h"
#include "tools/rendezvous_server.h"

#include "tests/support/poll_until.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// A store client of the test process with its own online settings, recording every online
// callback and the answers of the calls it tracks.
class OnlineClient {
public:
    explicit OnlineClient(const StoreSettings& settings) {
        store.init();
        store.setOnlineSettings(settings);
        for (StoreCallbackKind kind : {StoreCallbackKind::LobbyChatUpdate, StoreCallbackKind::PersonaStateChange,
                                       StoreCallbackKind::P2PSessionRequest, StoreCallbackKind::P2PSessionConnectFail})
            registrations.push_back(
                store.registerCallback(kind, [this](const StoreCallbackData& data) { callbacks.push_back(data); }));
    }
    ~OnlineClient() { store.shutdown(); }
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    StoreCallHandle track(StoreCallHandle call) {
        store.registerCallResult(call, [this](const StoreCallResultData& data) { results.push_back(data); });
        return call;
    }
    std::optional<StoreCallResultData> resultOf(StoreCallHandle call) const {
        for (const StoreCallResultData& result : results)
            if (result.call == call)
                return result;
        return std::nullopt;
    }
    std::vector<StoreCallbackData> callbacksOf(StoreCallbackKind kind) const {
        std::vector<StoreCallbackData> found;
        for (const StoreCallbackData& data : callbacks)
            if (data.kind == kind)
                found.push_back(data);
        return found;
    }
    uint64_t id() const { return store.userId(); }

    StoreClient store;
    std::vector<uint32_t> registrations;
    std::vector<StoreCallbackData> callbacks;
    std::vector<StoreCallResultData> results;
};

// The service on a free loopback port and the clients of a test, pumped together in a bounded
// loop; the service's clock stays where the test sets it.
class RendezvousRig {
public:
    RendezvousRig() {
        enet_initialize();
        started = server.start({.listen = "127.0.0.1:0"});
    }
    ~RendezvousRig() {
        clients.clear();
        enet_deinitialize();
    }

    StoreSettings settingsFor(uint64_t id, std::string name, std::vector<uint64_t> friends = {}) const {
        StoreSettings settings;
        settings.userId = id;
        settings.personaName = std::move(name);
        settings.friends = std::move(friends);
        settings.serviceAddress = "127.0.0.1:" + std::to_string(server.port());
        return settings;
    }
    // A client pumped by every loop until the test stops pumping it.
    OnlineClient& add(const StoreSettings& settings) {
        clients.push_back(std::make_unique<OnlineClient>(settings));
        pumped.push_back(clients.back().get());
        return *clients.back();
    }
    OnlineClient& connect(uint64_t id, std::string name, std::vector<uint64_t> friends = {}) {
        OnlineClient& client = add(settingsFor(id, std::move(name), std::move(friends)));
        EXPECT_TRUE(pumpUntil([&] { return client.store.onlineConnected(); })) << "user " << id << " never got online";
        return client;
    }
    void stopPumping(const OnlineClient& client) { std::erase(pumped, &client); }
    void resumePumping(OnlineClient& client) { pumped.push_back(&client); }

    // One round: the service, then every pumped client's callback run.
    void pumpOnce() {
        server.pump(0);
        for (OnlineClient* client : pumped)
            client->store.runCallbacks();
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return pollUntil([&] {
            pumpOnce();
            return done();
        });
    }
    // Runs a call to its answer.
    std::optional<StoreCallResultData> answer(OnlineClient& client, StoreCallHandle call) {
        client.track(call);
        pumpUntil([&] { return client.resultOf(call).has_value(); });
        return client.resultOf(call);
    }

    tools::RendezvousServer server;
    bool started = false;
    std::vector<std::unique_ptr<OnlineClient>> clients;
    std::vector<OnlineClient*> pumped;
};

} // namespace tq::test
