// An Ogg Vorbis file (1.5 s mono tone) decoded three ways, all to stereo
// 16-bit PCM:
// - DirectStb: stb_vorbis_decode_memory on the file bytes, the peer;
// - StreamUpdate: lmr_Stream with the Ogg demuxer, advanced on this thread
//   into an output that keeps nothing;
// - StreamSteps: a mixer stream interface stepped on this thread (the
//   decoder thread's step, without its pause) and its ring drained after
//   each step: the decoding of StreamUpdate plus the ring and its locks;
// - StreamThread: the same interface with its decoder thread filling the
//   ring and this thread draining it until the stream ended. The decoder
//   thread sleeps 5 ms between steps by design, and this thread sleeps while
//   the ring is empty, so the wall time is the pacing; the time reported is
//   the process's CPU time (both threads): StreamSteps' work plus the thread
//   and its pauses (a system call each, not free on a virtual machine).
// Each reports the PCM bytes it got out ("bytes"); the ring gives whole
// 4,096-byte blocks only, so the interfaces' last partial block stays in it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "audio/lmr/audio_output.h"
#include "audio/lmr/stream.h"
#include "audio/mixer_stream.h"
#include "audio/null_mixer.h"
#include "core/log.h"

namespace {

std::vector<unsigned char> ReadFile(const char* path) {
    std::vector<unsigned char> bytes;
    if (FILE* in = std::fopen(path, "rb")) {
        unsigned char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(in);
    }
    return bytes;
}

struct QuietLog : zLog {
    QuietLog() : previous(&GetLog()) { SetLog(this); }
    ~QuietLog() override { SetLog(previous); }
    void OutputLine(const char*) override {}
    zLog* previous;
};

struct DiscardingOutput : lmr_AudioOutput {
    bool IsReady() override { return true; }
    void Start() override {}
    bool Configure(u32) override { return true; }
    void Write(const void*, u32 size, u32) override { bytes += size; }
    bool HasEnoughData() override { return false; }
    bool WantsData() override { return true; }
    bool StepDone() override { return true; }
    u64 bytes = 0;
};

void DirectStb(benchmark::State& state) {
    const std::vector<unsigned char> file = ReadFile(ZE_BENCH_OGG);
    for (auto _ : state) {
        int channels = 0, rate = 0;
        short* output = nullptr;
        const int frames = stb_vorbis_decode_memory(file.data(), int(file.size()), &channels, &rate, &output);
        if (frames <= 0) state.SkipWithError("stb_vorbis could not decode the file");
        benchmark::DoNotOptimize(output);
        std::free(output);
    }
}
BENCHMARK(DirectStb)->Unit(benchmark::kMicrosecond);

void StreamUpdate(benchmark::State& state) {
    QuietLog quiet;
    for (auto _ : state) {
        DiscardingOutput output;
        lmr_Stream stream(nullptr, &output);
        if (!stream.Open(ZE_BENCH_OGG, false) || stream.GetState() != StreamEnded)
            state.SkipWithError("the stream did not decode the file");
        benchmark::DoNotOptimize(output.bytes);
        state.counters["bytes"] = double(output.bytes);
    }
}
BENCHMARK(StreamUpdate)->Unit(benchmark::kMicrosecond);

void StreamSteps(benchmark::State& state) {
    QuietLog quiet;
    zNull_Mixer mixer(nullptr, false);
    std::vector<u8> block(zMixerStream::RingBlockSize);
    u64 drained = 0;
    for (auto _ : state) {
        zMixerStream stream(&mixer, 0);
        if (!stream.Open(ZE_BENCH_OGG)) {
            state.SkipWithError("no stream");
            break;
        }
        for (;;) {
            stream.Step();
            u32 taken;
            while ((taken = stream.Read(block.data(), u32(block.size()))) > 0)
                drained += taken;
            stream.LockStream();
            const bool playing = stream.IsStreamPlaying();
            stream.UnlockStream();
            if (!playing) break;
        }
    }
    state.counters["bytes"] = benchmark::Counter(double(drained), benchmark::Counter::kAvgIterations);
}
BENCHMARK(StreamSteps)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void StreamThread(benchmark::State& state) {
    QuietLog quiet;
    zNull_Mixer mixer(nullptr, false);
    std::vector<u8> block(zMixerStream::RingBlockSize);
    u64 drained = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        {
            zMixerStream stream(&mixer, 0);
            if (!stream.Open(ZE_BENCH_OGG) || !stream.StartDecoderThread()) {
                state.SkipWithError("no stream");
                break;
            }
            for (;;) {
                const u32 taken = stream.Read(block.data(), u32(block.size()));
                drained += taken;
                if (taken) continue;
                stream.LockStream();
                const bool playing = stream.IsStreamPlaying();
                stream.UnlockStream();
                if (!playing && stream.Read(block.data(), u32(block.size())) == 0) break;
                // Nothing to drain yet: the decoder thread's next step is up
                // to 5 ms away.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
    state.counters["bytes"] = benchmark::Counter(double(drained), benchmark::Counter::kAvgIterations);
}
BENCHMARK(StreamThread)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace
