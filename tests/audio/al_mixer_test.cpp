/*
 * Exercises zALMixer over OpenAL Soft with its wave backend, set up by a global made before any
 * test runs, so every test plays into a file instead of a sound card. MakeSound builds PCM sounds
 * of a chosen format filled with one value, and OpenMixer opens a mixer at construction for tests
 * that need one. The tests cover opening and closing, the listener gain floor, sound data per
 * format, channel states, bad indexes, attach retries, freeing a playing sound, and streams fed
 * from a FakeStream ring into queued buffers. The last test reads back the wave file to check that
 * a looping sound was heard on both sides.
 */
#include "audio/al_mixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/openal.h"
#include "tests/audio/fake_mixer.h"
#include "tests/support/log_capture.h"

namespace {

// OpenAL Soft reads its backend and configuration once, at the first call of
// the process: every test here plays into the wave writer's file, 16-bit
// stereo at 48000 Hz, which no sound card is needed for.
struct WaveBackend {
    // The folder's name carries the process id, so test processes running at once each get their
    // own config and wave file.
    WaveBackend() {
        directory = std::filesystem::temp_directory_path() / ("al_mixer_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        wav = (directory / "al.wav").string();
        const std::string conf = (directory / "alsoft.conf").string();
        // The config fixes the device at 48000 Hz, 16-bit stereo, and names the file the wave
        // backend writes.
        std::ofstream(conf) << "[general]\nfrequency = 48000\nsample-type = int16\nchannels = stereo\n"
                               "[wave]\nfile = "
                            << wav << "\n";
        // Both variables are set in a global's constructor, before any test's first OpenAL call,
        // since OpenAL Soft reads them only once.
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }
    // Removing with an error code keeps a failed clean-up from throwing out of a destructor at
    // exit.
    ~WaveBackend() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::filesystem::path directory;
    std::string wav;
};
const WaveBackend Backend;

// Allocates frames of the given format and fills it: 16-bit data gets value in each of frames
// times channels samples (480 mono frames are 480 samples), any other width is set byte by byte to
// 0x7f.
std::unique_ptr<zSound> MakeSound(u32 frames, u32 channels, u8 bits, int16_t value = 16384, u32 rate = 48000) {
    auto sound = std::make_unique<zSound>(nullptr, "beep");
    u8* data = sound->Allocate(frames, zPCMFormat{0, channels, rate, bits});
    if (data && bits == 16) {
        auto* samples = reinterpret_cast<int16_t*>(data);
        for (u32 at = 0; at < frames * channels; ++at)
            samples[at] = value;
    } else if (data) {
        std::memset(data, 0x7f, sound->GetDataSize());
    }
    return sound;
}

struct OpenMixer {
    // The open is checked with EXPECT because a constructor cannot end the test early; the mixer
    // has no engine.
    OpenMixer() : mixer(nullptr, false) { EXPECT_TRUE(mixer.Open()); }
    zALMixer mixer;
};

} // namespace

// The log shows the first device failing before OpenAL Soft opens; every one of the 64 channels
// then has a source and starts stopped.
TEST(ALMixer, OpensTheDefaultDeviceAfterTheNamedOne) {
    zALMixer mixer(nullptr, false);
    LogCapture log;
    ASSERT_TRUE(mixer.Open());
    EXPECT_TRUE(mixer.IsOpen());
    // EAX2.0 is not available on OpenAL Soft, so HasEAX is false.
    EXPECT_FALSE(mixer.HasEAX()); // OpenAL Soft offers no EAX2.0
    EXPECT_EQ(log.Text(), "Starting OpenAL1.1 mixer...\n"
                          "[*] Failed to open default device, performances might suffer.\n"
                          "Device: OpenAL Soft\n"
                          "64 mixer channel.\n"
                          "Done.\n\n");
    for (int channel = 0; channel < zMixer::ChannelCount; ++channel) {
        EXPECT_NE(mixer.GetSource(channel), 0u);
        EXPECT_EQ(mixer.GetChannelState(channel), MixerChannelStopped);
    }
    log.Reset();
    // A second Open on an open mixer succeeds without logging; after Close the channel state is
    // None, and a new Open works.
    EXPECT_TRUE(mixer.Open()); // already open
    EXPECT_EQ(log.Text(), "");
    mixer.Close();
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_EQ(mixer.GetChannelState(0), MixerChannelNone);
    ASSERT_TRUE(mixer.Open());
}

// Gain goes to the listener and is kept above 1, but anything below 0.0125 is raised to it, zero
// included; Mute uses the floor and Unmute brings back the last gain, 0.5 here.
TEST(ALMixer, GainGoesToTheListenerWithAFloor) {
    OpenMixer open;
    zALMixer& mixer = open.mixer;
    EXPECT_FLOAT_EQ(mixer.GetGain(), 1.0f);
    const struct {
        f32 set, got;
    } cases[] = {{0.5f, 0.5f}, {2.0f, 2.0f}, {0.0f, 0.0125f}, {0.001f, 0.0125f}};
    for (const auto& row : cases) {
        mixer.SetGain(row.set);
        EXPECT_FLOAT_EQ(mixer.GetGain(), row.got) << row.set;
    }
    mixer.SetGain(0.5f);
    mixer.Mute();
    EXPECT_FLOAT_EQ(mixer.GetGain(), 0.0125f);
    mixer.Unmute();
    EXPECT_FLOAT_EQ(mixer.GetGain(), 0.5f);
}

TEST(ALMixer, SoundDataByFormat) {
    OpenMixer open;
    const struct {
        u32 channels;
        u8 bits;
        const char* log;
    } cases[] = {
        {1, 8, ""},
        {1, 16, ""},
        {2, 8, ""},
        {2, 16, ""},
        {4, 16, "[!] Unsupported PCM format in sample 'beep'.\n"},
        {2, 24, "[!] Unsupported PCM format in sample 'beep'.\n"},
    };
    for (const auto& row : cases) {
        auto sound = MakeSound(480, row.channels, row.bits);
        LogCapture log;
        EXPECT_TRUE(open.mixer.CreateSoundData(sound.get()));
        EXPECT_EQ(log.Text(), row.log);
        // An unsupported format (four channels, or 24 bits) is logged but still returns true and
        // keeps data with a buffer.
        ASSERT_NE(sound->mixerData, nullptr); // kept after a message too
        EXPECT_NE(static_cast<zALMixerData*>(sound->mixerData)->buffer, 0u);
        // A sound that already has mixer data is refused until FreeSoundData clears it.
        EXPECT_FALSE(open.mixer.CreateSoundData(sound.get())); // already has data
        open.mixer.FreeSoundData(sound.get());
        EXPECT_EQ(sound->mixerData, nullptr);
    }
    // A null sound is refused, and so is any sound on a mixer that was never opened.
    EXPECT_FALSE(open.mixer.CreateSoundData(nullptr));
    zALMixer closed(nullptr, false);
    auto sound = MakeSound(10, 1, 16);
    EXPECT_FALSE(closed.CreateSoundData(sound.get()));
}

TEST(ALMixer, ChannelStatesFollowTheSource) {
    OpenMixer open;
    zALMixer& mixer = open.mixer;
    auto sound = MakeSound(48000, 1, 16);
    ASSERT_TRUE(mixer.CreateSoundData(sound.get()));
    // Starting a channel with no sound fails and leaves the channel free.
    EXPECT_FALSE(mixer.StartChannel(0, nullptr));
    mixer.SetChannelLoopMode(0, MixerLoopRepeat);
    mixer.SetChannelPitch(0, 1.5f);
    mixer.SetChannelGain(0, 0.25f);
    // Loop mode, pitch and gain set before the start are kept; StartSound returns the first
    // channel not playing, 0 here and 1 for the second call.
    ASSERT_EQ(mixer.StartSound(sound.get()), 0);
    EXPECT_EQ(mixer.GetChannelState(0), MixerChannelPlaying);
    EXPECT_EQ(mixer.GetChannelSound(0), sound.get());
    EXPECT_EQ(zOsAL::GetSourcei(mixer.GetSource(0), zOsAL::Looping), 1);
    EXPECT_EQ(mixer.GetChannel(0)->pitch, 1.5f);
    EXPECT_EQ(mixer.GetChannel(0)->gain, 0.25f);
    // A playing channel is not free.
    EXPECT_EQ(mixer.StartSound(sound.get()), 1);
    mixer.PauseChannel(0);
    EXPECT_EQ(mixer.GetChannelState(0), MixerChannelPaused);
    mixer.ResumeChannel(0);
    EXPECT_EQ(mixer.GetChannelState(0), MixerChannelPlaying);
    EXPECT_TRUE(mixer.StopChannel(0));
    EXPECT_EQ(mixer.GetChannelState(0), MixerChannelStopped);
    // Changing the loop mode of a stopped channel still sets the source's looping flag.
    mixer.SetChannelLoopMode(0, MixerLoopOnce);
    EXPECT_EQ(zOsAL::GetSourcei(mixer.GetSource(0), zOsAL::Looping), 0);
    mixer.Close();
}

TEST(ALMixer, ChannelOperationsRefuseBadIndexes) {
    OpenMixer open;
    auto sound = MakeSound(480, 1, 16);
    ASSERT_TRUE(open.mixer.CreateSoundData(sound.get()));
    LogCapture log;
    // Below zero, 64 (one past the last channel), far past it and the smallest int, written as
    // -2147483647 - 1 since 2147483648 does not fit an int; calls that return nothing must simply
    // do nothing.
    for (int channel : {-1, 64, 65536, -2147483647 - 1}) {
        EXPECT_FALSE(open.mixer.StartChannel(channel, sound.get()));
        EXPECT_FALSE(open.mixer.StopChannel(channel));
        EXPECT_EQ(open.mixer.GetChannelState(channel), MixerChannelNone);
        EXPECT_FALSE(open.mixer.StreamChannelOpen(channel, zPCMFormat{0, 2, 48000, 16}));
        open.mixer.PauseChannel(channel);
        open.mixer.ResumeChannel(channel);
        open.mixer.SetChannelGain(channel, 1.0f);
        open.mixer.SetChannelPitch(channel, 1.0f);
        open.mixer.SetChannelLoopMode(channel, 1);
        open.mixer.StreamChannelUpdate(channel);
        open.mixer.StreamChannelClose(channel);
    }
    // Out of range indexes are logged by number.
    EXPECT_NE(log.Text().find("[!] Invalid mixer channel 64.\n"), std::string::npos);
    // A closed mixer refuses channel operations even on a valid index.
    zALMixer closed(nullptr, false);
    EXPECT_FALSE(closed.StartChannel(0, sound.get()));
    EXPECT_FALSE(closed.StopChannel(0));
}

// A buffer that no longer exists cannot be attached: four attempts, each
// reported, then the failure.
TEST(ALMixer, StartRetriesTheAttachFourTimes) {
    OpenMixer open;
    auto sound = MakeSound(480, 1, 16);
    ASSERT_TRUE(open.mixer.CreateSoundData(sound.get()));
    auto* data = static_cast<zALMixerData*>(sound->mixerData);
    // The buffer is deleted behind the mixer, so every attach to a source fails.
    zOsAL::DeleteBuffers(1, &data->buffer);
    LogCapture log;
    // The four failed attempts each log a retry, then the failure names the sound and channel, and
    // the channel has no sound.
    EXPECT_FALSE(open.mixer.StartChannel(5, sound.get()));
    EXPECT_EQ(log.Text(), "StartChannel() retrying.\nStartChannel() retrying.\nStartChannel() retrying.\n"
                          "StartChannel() retrying.\n[*] Failed to attach sound 'beep' to channel 5.\n");
    EXPECT_EQ(open.mixer.GetChannelSound(5), nullptr);
    // The name is cleared so no later call works with the buffer deleted above.
    data->buffer = 0;
}

// Freeing a sound stops the channels that play it, so its buffer goes.
TEST(ALMixer, FreeingAPlayingSoundStopsItsChannels) {
    OpenMixer open;
    auto sound = MakeSound(48000, 2, 16);
    ASSERT_TRUE(open.mixer.CreateSoundData(sound.get()));
    ASSERT_TRUE(open.mixer.StartChannel(2, sound.get()));
    ASSERT_TRUE(open.mixer.StartChannel(7, sound.get()));
    // The pending OpenAL error is read and cleared first, so the next check sees only errors from
    // FreeSoundData.
    zOsAL::GetError();
    open.mixer.FreeSoundData(sound.get());
    EXPECT_EQ(zOsAL::GetError(), zOsAL::NoError); // the delete found the buffer free
    EXPECT_EQ(sound->mixerData, nullptr);
    for (int channel : {2, 7}) {
        EXPECT_EQ(open.mixer.GetChannelState(channel), MixerChannelStopped);
        EXPECT_EQ(open.mixer.GetChannelSound(channel), nullptr);
    }
}

// A stream's ring is moved into up to 16 queued buffers of 2048 bytes,
// whatever the stream's own format; looping stays with zMixer::Update.
TEST(ALMixer, StreamsQueueRingBlocks) {
    // The factory's FakeStreams start with 20 blocks of 2048 bytes plus 100; a block is 512 frames
    // of 4 bytes.
    FakeStreamFactory factory;
    OpenMixer open;
    zALMixer& mixer = open.mixer;
    FakeStream::InitialRingBytes() = 20 * zALMixer::StreamBlockBytes + 100;
    ASSERT_TRUE(mixer.StartChannelStream(3, "song.ogg"));
    EXPECT_TRUE(mixer.IsStreaming(3));
    // A stream channel starts with all 16 buffers free, and repeat mode leaves the source not
    // looping because the stream itself loops.
    EXPECT_EQ(mixer.GetStreamFreeBuffers(3), 16u);
    mixer.SetChannelLoopMode(3, MixerLoopRepeat);
    EXPECT_EQ(zOsAL::GetSourcei(mixer.GetSource(3), zOsAL::Looping), 0);

    mixer.Update();
    auto* stream = static_cast<FakeStream*>(mixer.GetChannel(3)->stream);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->ringLockDepth, 0);
    EXPECT_EQ(mixer.GetStreamFreeBuffers(3), 0u);
    // The first Update fills all 16 buffers: 16 times 2048 is 32768 bytes read from the ring, and
    // the ring lock is released.
    EXPECT_EQ(stream->ringRead, 16u * zALMixer::StreamBlockBytes);
    EXPECT_EQ(zOsAL::GetSourcei(mixer.GetSource(3), zOsAL::BuffersQueued), 16);
    EXPECT_EQ(mixer.GetChannelState(3), MixerChannelPlaying);

    // 16 x 512 frames at 44100 Hz take 186 ms: played buffers come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each Update takes back played buffers and refills them until the 20 full blocks are read.
    while (stream->ringRead < 20u * zALMixer::StreamBlockBytes) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mixer.Update();
    }
    // The last 100 bytes stay in the ring, as only whole blocks are queued.
    EXPECT_EQ(stream->GetReadableBytes(), 100u); // no partial block
    zOsAL::GetError();
    EXPECT_TRUE(mixer.StopChannel(3));
    EXPECT_EQ(zOsAL::GetError(), zOsAL::NoError); // every buffer deleted once
    EXPECT_FALSE(mixer.IsStreaming(3));
    EXPECT_EQ(mixer.GetChannel(3)->stream, nullptr);
    // Stopping deletes the buffers, drops the stream and leaves all 16 free.
    EXPECT_EQ(mixer.GetStreamFreeBuffers(3), 16u);
}

// A ring that ran dry stopped the source with every buffer played; the
// next blocks start it again (a looping stream refills only after its seek).
TEST(ALMixer, StarvedStreamPlaysAgainOnceRefilled) {
    // Two blocks play out and the source stops; Update takes both back but has nothing to queue,
    // so the channel stays stopped until four more blocks queue and play, leaving 12 of 16 free.
    FakeStreamFactory factory;
    OpenMixer open;
    zALMixer& mixer = open.mixer;
    FakeStream::InitialRingBytes() = 2 * zALMixer::StreamBlockBytes;
    ASSERT_TRUE(mixer.StartChannelStream(3, "song.ogg"));
    mixer.Update();
    auto* stream = static_cast<FakeStream*>(mixer.GetChannel(3)->stream);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(mixer.GetChannelState(3), MixerChannelPlaying);

    // 2 x 512 frames at 44100 Hz take 23 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The state is polled without Update so the source can run dry and stop.
    while (mixer.GetChannelState(3) != MixerChannelStopped) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mixer.Update(); // both buffers come back; nothing to queue
    EXPECT_EQ(mixer.GetStreamFreeBuffers(3), 16u);
    EXPECT_EQ(mixer.GetChannelState(3), MixerChannelStopped);

    stream->ring.append(4 * zALMixer::StreamBlockBytes, '\x10');
    mixer.Update();
    EXPECT_EQ(mixer.GetStreamFreeBuffers(3), 12u);
    EXPECT_EQ(mixer.GetChannelState(3), MixerChannelPlaying);
    EXPECT_TRUE(mixer.StopChannel(3));
}

// End to end through OpenAL Soft's wave writer: a looping sound is heard in
// both channels of the file the device wrote.
namespace {

// What the wave writer's file holds so far: its frames, those that carry a
// sound and the largest difference of the two sides.
struct Heard {
    // Frames read so far.
    size_t frames = 0;
    // Frames whose left sample is above 1000.
    size_t loud = 0;
    // The largest gap between left and right samples in any frame.
    int sideDifference = 0;
};

// Finds the "data" chunk, skips its id and size, then reads 4-byte little-endian frames of left
// and right 16-bit samples; with no data chunk yet, it returns zeros.
Heard ReadWaveFile() {
    std::ifstream in(Backend.wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Heard heard;
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return heard;
    // at + 3 < size stops before a frame the device has only partly written.
    for (size_t at = data + 8; at + 3 < bytes.size(); at += 4, ++heard.frames) {
        const int16_t left = int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
        const int16_t right = int16_t(uint8_t(bytes[at + 2]) | uint8_t(bytes[at + 3]) << 8);
        heard.sideDifference = std::max(heard.sideDifference, std::abs(left - right));
        heard.loud += left > 1000;
    }
    return heard;
}

} // namespace

// Wanted is 9600 frames, 0.2 s at 48000 Hz; the sound is 4800 mono frames at 16384, looped, and is
// played until that many loud frames are in the file.
TEST(ALMixer, SoundReachesTheWaveWriter) {
    // 0.2 s of the sound, however long the device takes to write them.
    constexpr size_t Wanted = 9600;
    {
        OpenMixer open;
        auto sound = MakeSound(4800, 1, 16, 16384);
        ASSERT_TRUE(open.mixer.CreateSoundData(sound.get()));
        open.mixer.SetChannelLoopMode(0, MixerLoopRepeat);
        ASSERT_TRUE(open.mixer.StartChannel(0, sound.get()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadWaveFile().loud < Wanted) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The mixer is closed before the final read so the file holds all the device wrote.
        open.mixer.Close();
    }
    const Heard heard = ReadWaveFile();
    EXPECT_GE(heard.loud, Wanted) << heard.frames;
    // Dithered: the sides differ by a step or two.
    EXPECT_LE(heard.sideDifference, 2);
}
