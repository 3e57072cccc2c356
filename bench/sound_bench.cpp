// Sound: decoding a generated 10-second stereo stream with the loader against a plain ov_read
// loop over the same file, and refilling a streamed buffer's 1 MiB chunk (hand-out, decode, write
// into the OpenAL buffer in place) against decoding the chunk alone. All of it is work on one
// thread, timed by that thread's CPU clock: on a shared machine wall time mostly measures the
// other processes.
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/vorbis_loader.h"
#include "tools/sound_generator.h"

#include "bench/bench_compare.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

TQ_BENCH_COMPARE("BM_LoaderDecodesStream/manual_time", "BM_PlainOvReadBaseline/manual_time");
TQ_BENCH_COMPARE("BM_RefillChunk/manual_time", "BM_DecodeChunkBaseline/manual_time");

} // namespace

TQ_BENCH_MAIN();
