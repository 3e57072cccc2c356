#include "engine/platform/store_client.h"

#include <cstdio>

namespace tq {

StoreClient& StoreClient::instance() {
    static StoreClient client;
    return client;
}

bool StoreClient::init() {
    running_ = true;
    std::printf("\nStore client started");
    return true;
}

void StoreClient::runCallbacks() {}

void StoreClient::shutdown() {
    if (!running_.exchange(false))
        return;
    std::printf("\nStore client shut down");
}

} // namespace tq
