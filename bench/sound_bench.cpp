// Sound: decoding a generated 10-second stereo stream with the loader against a plain ov_read
// loop over the same file, and refilling a streamed buffer's 1 MiB chunk (hand-out, decode, write
// into the OpenAL buffer in place) against decoding the chunk alone; the sound manager's frame
// update of 64 playing sources (16 streamed) against the same OpenAL calls in a plain loop, and
// that update while the streaming thread refills 1 MiB chunks against the update alone.
// Everything is timed by the measured thread's CPU clock: on a shared machine wall time mostly
// measures the other processes (and, beside the refills, the streaming thread's share of the
// cores). What waiting on a lock would cost the update beside the refills shows in its count of
// voluntary context switches ("waits" per update).
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/vorbis_loader.h"
#include "tools/sound_generator.h"

#include "bench/bench_compare.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr int64_t kChunk = int64_t{1} << 20;

// The stream and a buffer description of it, written once into a temporary folder removed at
// exit, and a loopback device whose context is current.
struct SoundScene {
    SoundScene() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        streamPath = (folder / "theme.ogg").string();
        std::string error;
        if (!tq::tools::writeOggVorbis(streamPath, {.channels = 2, .sampleRate = kRate, .frameCount = kRate * 10},
                                       error))
            std::abort();
        std::string error2;
        if (!tq::tools::writeOggVorbis((folder / "hit.ogg").string(),
                                       {.channels = 1, .sampleRate = kRate, .frameCount = kRate}, error2))
            std::abort();
        bufferPath = (folder / "theme.xml").string();
        std::ofstream(bufferPath) << "<sound rid=\"SoundBuffer\" loop=\"true\"><buffers count=\"2\" size=\"" << kChunk
                                  << "\"/><datastream rid=\"file://theme.ogg\"/></sound>";
        device = alcLoopbackOpenDeviceSOFT(nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, static_cast<ALCint>(kRate), 0};
        context = device ? alcCreateContext(device, attributes) : nullptr;
        alcMakeContextCurrent(context);
    }
    ~SoundScene() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A buffer description in the folder (its name, then its body inside <sound>).
    std::string writeBuffer(const std::string& name, const std::string& body) const {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "<sound rid=\"SoundBuffer\" loop=\"true\">" << body << "</sound>";
        return path;
    }

    std::filesystem::path folder;
    std::string streamPath;
    std::string bufferPath;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Times one iteration's work by the thread's CPU clock.
class IterationTimer {
public:
    explicit IterationTimer(benchmark::State& state) : state_(state), start_(threadSeconds()) {}
    ~IterationTimer() { state_.SetIterationTime(threadSeconds() - start_); }
    IterationTimer(const IterationTimer&) = delete;
    IterationTimer& operator=(const IterationTimer&) = delete;

private:
    benchmark::State& state_;
    double start_;
};

const SoundScene& scene() {
    static const SoundScene instance;
    return instance;
}

void BM_LoaderDecodesStream(benchmark::State& state) {
    tq::VorbisLoader loader;
    if (loader.loadFromFile(scene().streamPath, nullptr) != tq::ResourceState::Loaded) {
        state.SkipWithError("the stream did not load");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        const IterationTimer timer(state);
        loader.seekToStart();
        while (loader.decode(loader.capacity()) == loader.capacity())
            bytes += loader.filled;
        bytes += loader.filled;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LoaderDecodesStream)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: libvorbisfile alone, reading the same file into a block of the same size.
void BM_PlainOvReadBaseline(benchmark::State& state) {
    OggVorbis_File file;
    if (ov_fopen(scene().streamPath.c_str(), &file) != 0) {
        state.SkipWithError("the stream did not open");
        return;
    }
    std::vector<char> block(static_cast<size_t>(kChunk));
    int64_t bytes = 0;
    for (auto _ : state) {
        const IterationTimer timer(state);
        ov_time_seek(&file, 0.0);
        int section = 0;
        for (long got = 1; got > 0;) {
            got = ov_read(&file, block.data(), static_cast<int>(block.size()), 0, 2, 1, &section);
            bytes += got > 0 ? got : 0;
        }
    }
    ov_clear(&file);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainOvReadBaseline)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefillChunk(benchmark::State& state) {
    if (!scene().context) {
        state.SkipWithError("no loopback audio device");
        return;
    }
    tq::ResourceManager manager;
    tq::SoundBuffer* buffer = tq::castToSoundBuffer(manager.get(scene().bufferPath));
    if (!buffer || buffer->streamCount() != 1) {
        state.SkipWithError("the buffer did not load");
        return;
    }
    buffer->rewind();
    for (auto _ : state) {
        const IterationTimer timer(state);
        const uint32_t* ids = buffer->takeBuffers(1);
        benchmark::DoNotOptimize(ids);
        if (buffer->refill() != 1)
            state.SkipWithError("nothing was refilled");
    }
    state.SetBytesProcessed(state.iterations() * kChunk);
}
BENCHMARK(BM_RefillChunk)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the loader decoding the same looping stream a chunk at a time, written nowhere.
void BM_DecodeChunkBaseline(benchmark::State& state) {
    tq::VorbisLoader loader;
    if (loader.loadFromFile(scene().streamPath, nullptr) != tq::ResourceState::Loaded) {
        state.SkipWithError("the stream did not load");
        return;
    }
    loader.loop = true;
    for (auto _ : state) {
        const IterationTimer timer(state);
        benchmark::DoNotOptimize(loader.decode(kChunk));
    }
    state.SetBytesProcessed(state.iterations() * kChunk);
}
BENCHMARK(BM_DecodeChunkBaseline)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kSources = 64;
constexpr int kStreamed = 16;

// 64 playing sources attached to a manager, one in four streamed (a buffer each, chunks of 0.1 s),
// the others whole; all loop and, with nothing rendered, stay playing with nothing processed.
struct PlayingSources {
    explicit PlayingSources(tq::SoundManager& manager) {
        tq::SoundManager::current = &manager;
        for (int i = 0; i < kSources; ++i) {
            const bool streamed = i % (kSources / kStreamed) == 0;
            const std::string body = streamed
                                         ? "<buffers count=\"4\" size=\"17640\"/><datastream rid=\"file://theme.ogg\"/>"
                                         : "<datastream rid=\"file://hit.ogg\"/>";
            std::string name = "whole.xml";
            if (streamed) {
                name = std::to_string(i);
                name.append(".xml");
            }
            const std::string path = scene().writeBuffer(name, body);
            sources[static_cast<size_t>(i)].loop = true;
            sources[static_cast<size_t>(i)].position = {static_cast<float>(i), 0, 0};
            sources[static_cast<size_t>(i)].playBuffer(tq::castToSoundBuffer(resources.get(path)));
        }
        manager.streamingPass();
        tq::SoundManager::current = nullptr;
    }
    bool allPlaying() {
        for (tq::SoundSource& source : sources)
            if (!source.isPlaying())
                return false;
        return true;
    }

    tq::ResourceManager resources;
    std::array<tq::SoundSource, kSources> sources;
};

void BM_ManagerUpdate(benchmark::State& state) {
    if (!scene().context) {
        state.SkipWithError("no loopback audio device");
        return;
    }
    tq::SoundManager manager;
    PlayingSources playing(manager);
    if (!playing.allPlaying() || manager.attached().size() != kSources) {
        state.SkipWithError("the sources do not play");
        return;
    }
    for (auto _ : state) {
        const IterationTimer timer(state);
        manager.update();
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_ManagerUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Baseline: what the update asks of OpenAL, in a plain loop: every source's state and position,
// and for a streamed one its state and counts.
void BM_PlainAlCallsBaseline(benchmark::State& state) {
    if (!scene().context) {
        state.SkipWithError("no loopback audio device");
        return;
    }
    tq::SoundManager manager;
    PlayingSources playing(manager);
    for (auto _ : state) {
        const IterationTimer timer(state);
        for (int i = 0; i < kSources; ++i) {
            const ALuint source = playing.sources[static_cast<size_t>(i)].source;
            ALint value = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &value);
            alSource3f(source, AL_POSITION, static_cast<float>(i), 0, 0);
            if (i % (kSources / kStreamed) == 0) {
                alGetSourcei(source, AL_SOURCE_STATE, &value);
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &value);
            }
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_PlainAlCallsBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

void updateSixtyFourSources(benchmark::State& state, bool refilling) {
    if (!scene().context) {
        state.SkipWithError("no loopback audio device");
        return;
    }
    tq::SoundManager manager;
    PlayingSources playing(manager);
    // One more streamed source whose 1 MiB chunks are handed out, on another thread here, as
    // fast as the streaming thread refills them.
    tq::SoundSource big;
    std::atomic<bool> done{false};
    std::thread feeder;
    if (refilling) {
        tq::SoundManager::current = &manager;
        big.loop = true;
        big.playBuffer(tq::castToSoundBuffer(playing.resources.get(scene().bufferPath)));
        tq::SoundManager::current = nullptr;
        manager.period = 0.001f;
        manager.start(scene().context);
        feeder = std::thread([&] {
            while (!done.load()) {
                if (big.buffer->isRefilled())
                    big.buffer->takeBuffers(1);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // Waiting on a lock shows as a voluntary context switch of this thread.
    const long switchesBefore = voluntarySwitches();
    for (auto _ : state) {
        const IterationTimer timer(state);
        manager.update();
    }
    state.counters["waits"] = benchmark::Counter(static_cast<double>(voluntarySwitches() - switchesBefore),
                                                 benchmark::Counter::kAvgIterations);
    done = true;
    if (feeder.joinable())
        feeder.join();
    manager.stop();
    state.SetItemsProcessed(state.iterations() * kSources);
}

void BM_UpdateWhileRefilling(benchmark::State& state) { updateSixtyFourSources(state, true); }
BENCHMARK(BM_UpdateWhileRefilling)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Baseline: the same update without the streaming thread.
void BM_UpdateAloneBaseline(benchmark::State& state) { updateSixtyFourSources(state, false); }
BENCHMARK(BM_UpdateAloneBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

TQ_BENCH_COMPARE("BM_LoaderDecodesStream/manual_time", "BM_PlainOvReadBaseline/manual_time");
TQ_BENCH_COMPARE("BM_RefillChunk/manual_time", "BM_DecodeChunkBaseline/manual_time");
TQ_BENCH_COMPARE("BM_ManagerUpdate/manual_time", "BM_PlainAlCallsBaseline/manual_time");
TQ_BENCH_COMPARE("BM_UpdateWhileRefilling/manual_time", "BM_UpdateAloneBaseline/manual_time");

} // namespace

TQ_BENCH_MAIN();
