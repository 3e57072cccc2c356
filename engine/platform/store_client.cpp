#include "engine/platform/store_client.h"
#include "engine/core/log.h"


namespace tq {

StoreClient& StoreClient::instance() {
    static StoreClient client;
    return client;
}

bool StoreClient::init() {
    running_ = true;
    logLine("Store client started");
    return true;
}

void StoreClient::runCallbacks() {}

void StoreClient::shutdown() {
    if (!running_.exchange(false))
        return;
    logLine("Store client shut down");
}

} // namespace tq
