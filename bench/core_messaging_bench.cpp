// Engine core messaging and jobs: the message bus against calling the same handlers directly,
// and the task worker's parallel-for against a plain loop, in the same run.
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/task_worker.h"

#include "bench/bench_compare.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kSubscribers = 10;
constexpr int64_t kMessages = 1'000'000;
constexpr uint64_t kItems = 100'000;

// Ten handlers that each read the payload, as the bus and the direct calls both use them.
std::vector<tq::MessageHandler> makeHandlers(uint64_t& sink) {
    std::vector<tq::MessageHandler> handlers;
    for (int i = 0; i < kSubscribers; ++i) {
        handlers.push_back([&sink, i](const tq::Message& message) {
            uint32_t value = 0;
            std::memcpy(&value, message.payload, sizeof value);
            sink += value + static_cast<uint64_t>(i);
            return true;
        });
    }
    return handlers;
}

tq::Message pingMessage() {
    tq::Message message("Ping");
    const uint32_t value = 7;
    std::memcpy(message.payload, &value, sizeof value);
    message.size = sizeof value;
    return message;
}

// A bus with the ten handlers subscribed, published as the global bus while it lives.
struct BusScene {
    BusScene() {
        tq::MessageBus::global = &bus;
        for (tq::MessageHandler& handler : makeHandlers(sink))
            subscriptions.push_back(bus.subscribe("Ping", std::move(handler)));
        bus.pump();
    }
    tq::GameClock clock;
    tq::MessageBus bus{clock};
    uint64_t sink = 0;
    std::vector<tq::Subscription> subscriptions;
};

void BM_PostAndPump(benchmark::State& state) {
    BusScene scene;
    const tq::Message message = pingMessage();
    for (auto _ : state) {
        tq::MessageBus::post(message);
        scene.bus.pump();
    }
    benchmark::DoNotOptimize(scene.sink);
}
BENCHMARK(BM_PostAndPump)->Iterations(kMessages);

void BM_Send(benchmark::State& state) {
    BusScene scene;
    const tq::Message message = pingMessage();
    for (auto _ : state)
        scene.bus.send(message);
    benchmark::DoNotOptimize(scene.sink);
}
BENCHMARK(BM_Send)->Iterations(kMessages);

// Baseline: the same ten handlers called in order for each message.
void BM_DirectCallsBaseline(benchmark::State& state) {
    uint64_t sink = 0;
    const std::vector<tq::MessageHandler> handlers = makeHandlers(sink);
    const tq::Message message = pingMessage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&message);
        for (const tq::MessageHandler& handler : handlers)
            if (!handler(message))
                break;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DirectCallsBaseline)->Iterations(kMessages);

// A few hundred floating-point operations per item, each item writing only its own slot.
void workOnItem(std::vector<float>& out, uint64_t item) {
    float x = static_cast<float>(item) * 0.001f;
    for (int i = 0; i < 64; ++i)
        x = std::sin(x) * 0.5f + std::sqrt(x * x + 1.0f);
    out[item] = x;
}

void BM_ParallelFor(benchmark::State& state) {
    std::vector<float> out(kItems);
    tq::TaskWorker& pool = tq::TaskWorker::instance();
    const uint64_t job = pool.addJob([&out](uint64_t item, uint32_t) { workOnItem(out, item); });
    for (auto _ : state) {
        pool.run(job, kItems);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kItems));
}
BENCHMARK(BM_ParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same items in a plain loop on one thread.
void BM_PlainLoopBaseline(benchmark::State& state) {
    std::vector<float> out(kItems);
    for (auto _ : state) {
        for (uint64_t item = 0; item < kItems; ++item)
            workOnItem(out, item);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kItems));
}
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

TQ_BENCH_COMPARE("BM_PostAndPump/iterations:1000000", "BM_DirectCallsBaseline/iterations:1000000");
TQ_BENCH_COMPARE("BM_Send/iterations:1000000", "BM_DirectCallsBaseline/iterations:1000000");
TQ_BENCH_COMPARE("BM_ParallelFor/real_time", "BM_PlainLoopBaseline/real_time");

} // namespace

TQ_BENCH_MAIN()
