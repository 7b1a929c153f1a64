/*
 * Mixes every playing channel's 16-bit mono or stereo PCM into 48000 Hz stereo, one Update at a
 * time. The result goes either into the WAV output in 1024-byte pieces or into blocks that the
 * device callback drains on its own thread. Each channel moves a position in 1/256 frame by a step
 * derived from its pitch. Frames away from the end are read on a fast path with no end test, and
 * the frames near the end on a careful path. StartChannel and CreateSoundData accept nothing until
 * Open has succeeded, and the WAV header sizes are rewritten after each Update.
 */
#include "audio/smix_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/log.h"
#include "platform/audio_device.h"

namespace {

// 192000, the byte rate field of the WAV header.
constexpr u32 BytesPerSecond = zSMixMixer::SampleRate * zSMixMixer::BytesPerFrame;
// The step of a channel: (P x rate) x StepScale / 2^32 / 2^10 in 1/256 frame,
// P being the pitch in 1/256; StepScale / 2^42 is 1 / 48000 within rounding.
constexpr u64 StepScale = 91625969;
// Frames summed at once: the widest piece Update asks for.
constexpr u32 MixChunkFrames = zSMixMixer::BlockBytes / zSMixMixer::BytesPerFrame;
// Volumes are kept within 16 bits (a gain of 128), so 64 channels of full
// scale still sum within 32 bits before the clamp.
constexpr i64 MaxVolume = 65535;

// NaN is the only value unequal to itself, so it maps to 0; others are clamped to the 16-bit range
// and truncated toward zero, e.g. 254.9 gives 254.
i64 ToVolume(f64 value) {
    if (!(value == value)) return 0; // NaN
    return static_cast<i64>(std::clamp(value, f64(-MaxVolume), f64(MaxVolume)));
}

// A NaN panning passes std::clamp unchanged; ToVolume then turns the NaN product into 0.
f64 Clamp01(f64 value) {
    return std::clamp(value, 0.0, 1.0);
}

// Offsets of the two sizes in the 44-byte header.
constexpr u32 RiffSizeAt = 4;
constexpr u32 DataSizeAt = 40;
// The data the 32-bit RIFF size can count.
constexpr u64 MaxWavDataBytes = 0xffffffffull - (zSMixMixer::WavHeaderBytes - 8);

// Little-endian, low byte first, as WAV fields are stored.
void PutU16(u8* at, u32 value) {
    at[0] = u8(value);
    at[1] = u8(value >> 8);
}

// Low half at the lower offset, so 0x12345678 is stored as 78 56 34 12.
void PutU32(u8* at, u32 value) {
    PutU16(at, value);
    PutU16(at + 2, value >> 16);
}

} // namespace

// A zero fixed step makes each Update mix BlockBytes; the block bookkeeping is set up only by
// Open.
zSMixMixer::zSMixMixer(zMixerHost* owner, bool registerAsCurrent)
    : zMixer(owner, registerAsCurrent), m_masterGain(1.0f), m_fixedStep(0), m_bytesWritten(0),
      m_outputFailed(false), m_freeBlocks{}, m_freeCount(0), m_fill{},
      m_queued{}, m_queueHead(0), m_queueCount(0), m_playedBytes(0), m_blocks{} {}

zSMixMixer::~zSMixMixer() {
    // The device's thread reads this object: stop it first.
    if (m_device) m_device->Close();
}

bool zSMixMixer::HasDevice() const {
    return m_device && m_device->IsOpen();
}

// A repeated call returns true without touching the device or the blocks.
bool zSMixMixer::Open() {
    if (m_open) return true;
    // The file output sends nothing to the card, so it needs none.
    if (!m_wav.IsOpen()) {
        // A failed allocation leaves m_device null, and Open returns false with m_open still 0.
        if (!m_device) m_device.reset(new (std::nothrow) zOsAudioDevice);
        if (!m_device || !m_device->Open(DeviceCallback, this)) return false;
    }
    // The device's callback may already be running, so the reset happens under its lock.
    if (m_device) m_device->Lock();
    // Every block starts empty and on the free stack, block 0 at the bottom, so FillDevice fills
    // block 7 first. Each block is either on the stack or in the queue, so m_freeCount +
    // m_queueCount stays BlockCount.
    for (u32 block = 0; block < BlockCount; ++block) {
        m_fill[block] = 0;
        m_freeBlocks[block] = static_cast<u8>(block);
    }
    m_freeCount = BlockCount;
    m_queueHead = 0;
    m_queueCount = 0;
    m_playedBytes = 0;
    if (m_device) m_device->Unlock();
    m_open = 1;
    return true;
}

// The WAV output is finished before the device stops; clearing m_open makes StartChannel and
// CreateSoundData refuse until the next Open.
void zSMixMixer::Close() {
    if (m_wav.IsOpen()) FinishOutputFile();
    if (m_device) m_device->Close();
    m_open = 0;
}

bool zSMixMixer::StartChannel(int channel, zSound* sound) {
    if (!m_open || !sound || !CheckChannel(channel)) return false;
    // Releases what the channel held before, so a restart begins at frame 0 with nothing left of
    // the old sound.
    StopChannel(channel);
    m_channels[channel].sound = sound;
    m_play[channel].position = 0;
    m_play[channel].state = MixerChannelPlaying;
    return true;
}

bool zSMixMixer::StopChannel(int channel) {
    if (!CheckChannel(channel)) return false;
    StreamChannelClose(channel);
    ReleaseChannelStream(channel);
    m_play[channel].state = MixerChannelStopped;
    return true;
}

// An out-of-range index yields MixerChannelNone instead of reading past m_play.
int zSMixMixer::GetChannelState(int channel) {
    return IsValidChannel(channel) ? m_play[channel].state : MixerChannelNone;
}

bool zSMixMixer::CreateSoundData(zSound* sound) {
    // Allocates nothing: true only while open and when the sound has no mixer data yet.
    return m_open && sound && !sound->mixerData;
}

void zSMixMixer::FreeSoundData(zSound* sound) {
    if (!sound) return;
    // No channel may go on reading PCM about to be freed.
    ReleaseSound(sound);
    // Data is deleted only while the mixer is open; otherwise the pointer is left as it is.
    if (m_open && sound->mixerData) {
        delete sound->mixerData;
        sound->mixerData = nullptr;
    }
}

bool zSMixMixer::StreamChannelOpen(int channel, const zPCMFormat& /*format*/) {
    // Only the channel index is checked; the format is ignored.
    return CheckChannel(channel);
}

void zSMixMixer::Update() {
    if (m_wav.IsOpen()) {
        // 256 frames per piece (1024 bytes / 4).
        i16 piece[FilePieceBytes / sizeof(i16)];
        // SetFixedStep(100), for example, gives 1920 bytes per Update: pieces of 1024 and 896.
        u32 remaining = m_fixedStep ? m_fixedStep : BlockBytes;
        while (remaining > 0) {
            u32 bytes = std::min(remaining, FilePieceBytes);
            // The piece is mixed, advancing the channels, before the size check, so a piece
            // refused by the limit is still consumed. MaxWavDataBytes is 2^32 - 1 - 36 because the
            // RIFF size counts the data plus the 36 header bytes after it.
            Mix(piece, bytes / BytesPerFrame);
            // The header's sizes are 32-bit: the file ends before they wrap.
            if (u64(m_bytesWritten) + bytes > MaxWavDataBytes)
                return FailOutput("the WAV size limit of 4 GiB is reached");
            if (!m_wav.Write(piece, bytes)) return FailOutput(m_wav.GetError().c_str());
            m_bytesWritten += bytes;
            remaining -= bytes;
        }
        // Rewriting both sizes after each Update keeps the file a valid WAV of everything written
        // so far.
        if (!WriteHeaderSizes()) FailOutput(m_wav.GetError().c_str());
        return;
    }
    // With neither output, nothing is mixed and the channels do not advance.
    if (HasDevice()) FillDevice();
}

void zSMixMixer::FillDevice() {
    m_device->Lock();
    // A fixed step above one block is cut to one block.
    const u32 first = (m_fixedStep && m_fixedStep <= BlockBytes) ? m_fixedStep : BlockBytes;
    u32 bytes = first;
    // Works on the top of the free stack, so a partly filled block stays on top until later calls
    // fill it.
    while (m_freeCount > 0) {
        u8 block = m_freeBlocks[m_freeCount - 1];
        // Trims the piece to the room left. With a 1920-byte step a block takes 8 pieces (15360
        // bytes), and the ninth Update mixes only 1024 bytes to complete it.
        if (m_fill[block] + bytes > BlockBytes) bytes = BlockBytes - m_fill[block];
        // Fill counts and steps are multiples of 4 bytes, so the i16 cast stays aligned and bytes
        // / BytesPerFrame drops nothing.
        Mix(reinterpret_cast<i16*>(m_blocks[block] + m_fill[block]), bytes / BytesPerFrame);
        m_fill[block] += bytes;
        if (m_fill[block] == BlockBytes) {
            --m_freeCount;
            // A full block leaves the stack and joins the queue's tail, the slot after the last
            // queued block modulo BlockCount.
            m_queued[(m_queueHead + m_queueCount) % BlockCount] = block;
            ++m_queueCount;
        }
        bytes = first;
        // With a fixed step, one step is mixed per Update; without one, the loop fills every free
        // block.
        if (m_fixedStep) break;
    }
    m_device->Unlock();
}

// Runs on the device's thread with the device lock held.
void zSMixMixer::DeviceCallback(void* self, u8* out, u32 bytes) {
    auto* mixer = static_cast<zSMixMixer*>(self);
    // One request may span several blocks; m_playedBytes carries a partly played block over to the
    // next call.
    while (bytes > 0) {
        if (mixer->m_queueCount == 0) {
            std::memset(out, 0, bytes); // starved: silence until Update catches up
            return;
        }
        u8 block = mixer->m_queued[mixer->m_queueHead];
        u32 take = std::min(bytes, BlockBytes - mixer->m_playedBytes);
        std::memcpy(out, mixer->m_blocks[block] + mixer->m_playedBytes, take);
        out += take;
        bytes -= take;
        mixer->m_playedBytes += take;
        if (mixer->m_playedBytes == BlockBytes) {
            mixer->m_playedBytes = 0;
            // A drained block goes back onto the free stack empty, ready for FillDevice.
            mixer->m_fill[block] = 0;
            mixer->m_freeBlocks[mixer->m_freeCount++] = block;
            mixer->m_queueHead = (mixer->m_queueHead + 1) % BlockCount;
            --mixer->m_queueCount;
        }
    }
}

void zSMixMixer::Mix(i16* out, u32 frameCount) {
    // Holds the widest request at once: 4096 frames, 8192 sums.
    i32 sums[MixChunkFrames * 2];
    while (frameCount > 0) {
        u32 frames = std::min(frameCount, MixChunkFrames);
        // Only the part in use is cleared; each channel then adds into it.
        std::memset(sums, 0, frames * 2 * sizeof(i32));
        for (int channel = 0; channel < ChannelCount; ++channel)
            MixChannel(channel, sums, frames);
        // The only clamp: sums beyond 16 bits clip here.
        for (u32 index = 0; index < frames * 2; ++index)
            out[index] = static_cast<i16>(std::clamp(sums[index], i32(-32768), i32(32767)));
        out += frames * 2;
        frameCount -= frames;
    }
}

namespace {

// One channel's volumes, step and samples while it mixes.
struct MixVoice {
    const i16* samples;
    u32 frames;
    // Position advance per output frame, in 1/256 frame.
    i64 step;
    // Scales a sample weighted out of 127; the product is shifted down by 15.
    i64 leftVolume;
    i64 rightVolume;
};

// Frames whose read and advance stay inside the sound, starting at position:
// their partner frame exists and no end test can fire.
u32 InsideFrames(const MixVoice& voice, i64 position, u32 wanted) {
    // A position below limit reads at most frame frames - 2, whose partner frames - 1 exists, and
    // advances to below (frames - 1) << 8. frames is never 0 here, since MixChannel stops such
    // sounds. For 10 frames at step 256, limit is 2048 and 8 frames from position 0 qualify.
    const i64 limit = (i64(voice.frames - 1) << 8) - voice.step;
    if (position >= limit) return 0;
    // A zero pitch never moves, so every frame stays inside.
    if (voice.step == 0) return wanted;
    // Rounds up: the last counted frame starts below limit.
    const i64 count = (limit - position + voice.step - 1) / voice.step;
    return count < i64(wanted) ? u32(count) : wanted;
}

// The interpolated frame at position, next being the partner frame's index
// or -1 for silence. The weights are out of 127: the top 7 bits of the 8-bit
// fraction, so the weight grows over the whole way to the next frame.
template <u32 SoundChannels> void ReadFrame(const MixVoice& voice, i64 position, i64 next, i32& left, i32& right) {
    // Position 0x180 is frame 1 with fraction 64, so frame 1 weighs 63 and frame 2 weighs 64. The
    // result is 127 times a sample, scaled down later with the volume.
    const i64 index = position >> 8;
    const i32 fraction = i32((position >> 1) & 127);
    const i16* at = voice.samples + index * SoundChannels;
    const i32 nextLeft = next >= 0 ? voice.samples[next * SoundChannels] : 0;
    left = at[0] * (127 - fraction) + nextLeft * fraction;
    if (SoundChannels == 1) {
        // Mono plays the same value on both sides.
        right = left;
    } else {
        const i32 nextRight = next >= 0 ? voice.samples[next * SoundChannels + 1] : 0;
        right = at[1] * (127 - fraction) + nextRight * fraction;
    }
}

template <u32 SoundChannels> void MixInside(const MixVoice& voice, i64& position, i32* sums, u32 count) {
    i64 at = position;
    for (u32 frame = 0; frame < count; ++frame) {
        i32 left;
        i32 right;
        // InsideFrames guarantees that the partner index + 1 exists.
        ReadFrame<SoundChannels>(voice, at, (at >> 8) + 1, left, right);
        at += voice.step;
        sums[2 * frame] += i32((i64(left) * voice.leftVolume) >> 15);
        sums[2 * frame + 1] += i32((i64(right) * voice.rightVolume) >> 15);
    }
    position = at;
}

} // namespace

void zSMixMixer::MixChannel(int channel, i32* sums, u32 frameCount) {
    zMixerChannel& record = m_channels[channel];
    ChannelPlay& play = m_play[channel];
    const zSound* sound = record.sound;
    if (!sound || play.state != MixerChannelPlaying) return;
    const u32 channels = sound->channels;
    // Other formats are skipped without stopping the channel, which stays silent.
    if (sound->bitsPerSample != 16 || (channels != 1 && channels != 2)) return;
    // An empty sound stops the channel, so later calls pass it over.
    if (sound->frameCount == 0 || !sound->data) {
        StopPlaying(channel);
        return;
    }

    // Master and channel gain 1 give 510, and center panning halves that to 255 per side. A
    // full-weight sample of 1000 then adds 1000 x 127 x 255 >> 15 = 988.
    const f64 volume = std::round(f64(m_masterGain) * record.gain * 255.0 * 2.0);
    const f64 pitch = std::clamp(f64(record.pitch), 0.0, 256.0);
    // Pitch in 1/256 units: 1.0 is 256.
    const u64 pitchUnits = static_cast<u64>(std::lround(pitch * 256.0));
    // A 48000 Hz sound at pitch 1.0 gives 12288000. A rate below 2^32 times StepScale (below 2^27)
    // fits in 64 bits.
    const u64 rate = static_cast<u32>(pitchUnits * sound->sampleRate);
    MixVoice voice;
    voice.samples = reinterpret_cast<const i16*>(sound->data);
    voice.frames = sound->frameCount;
    // 12288000 x 91625969 >> 42 is 256, one frame per output frame; a 24000 Hz sound steps 128.
    voice.step = static_cast<i64>(((rate * StepScale) >> 32) >> 10);
    // Panning 0 sends everything left and 1 everything right, linear in between.
    voice.leftVolume = ToVolume(volume * Clamp01(1.0 - record.panning));
    voice.rightVolume = ToVolume(volume * Clamp01(record.panning));

    u32 frame = 0;
    // Ends early when PassEnd stops the channel; this channel's remaining frames of the call stay
    // silent.
    while (frame < frameCount && play.state == MixerChannelPlaying) {
        // The frames that need no care, then one that may: the last frame's
        // partner is the first when looping, silence otherwise.
        const u32 inside = InsideFrames(voice, play.position, frameCount - frame);
        if (channels == 1) MixInside<1>(voice, play.position, sums + 2 * frame, inside);
        else MixInside<2>(voice, play.position, sums + 2 * frame, inside);
        frame += inside;
        if (frame == frameCount) break;

        i64 next = (play.position >> 8) + 1;
        if (next >= i64(voice.frames)) next = record.loopMode == MixerLoopRepeat ? 0 : -1;
        i32 left;
        i32 right;
        if (channels == 1) ReadFrame<1>(voice, play.position, next, left, right);
        else ReadFrame<2>(voice, play.position, next, left, right);
        play.position += voice.step;
        sums[2 * frame] += i32((i64(left) * voice.leftVolume) >> 15);
        sums[2 * frame + 1] += i32((i64(right) * voice.rightVolume) >> 15);
        ++frame;
        // Only the careful path can cross the end, so the end test is made here.
        if ((play.position >> 8) >= i64(voice.frames)) PassEnd(channel, voice.frames);
    }
}

bool zSMixMixer::PassEnd(int channel, u32 frames) {
    ChannelPlay& play = m_play[channel];
    const u32 loopMode = m_channels[channel].loopMode;
    if (loopMode == MixerLoopRepeat) {
        const i64 length = i64(frames) << 8;
        // With 10 frames (length 2560), position 2600 wraps to 40, and position 9000 becomes 6440,
        // then 1320 by the modulo.
        play.position -= length;
        // A step longer than the whole sound must still land inside it.
        if (play.position >= length) play.position %= length;
        return true;
    }
    // Any other mode is logged, then stops like a single play.
    if (loopMode != MixerLoopOnce)
        GetLog() << "[*] Unimplemented SMix channel loop mode (" << loopMode << ").\n";
    StopPlaying(channel);
    return false;
}

void zSMixMixer::StopPlaying(int channel) {
    // Unlike StopChannel, this also clears the sound pointer.
    m_channels[channel].sound = nullptr;
    m_play[channel].state = MixerChannelStopped;
}

bool zSMixMixer::OpenOutputFile(const char* path) {
    // An open output is finished first, so it is kept under its name before the new one replaces
    // it.
    if (m_wav.IsOpen()) FinishOutputFile();
    m_bytesWritten = 0;
    m_outputFailed = false;
    switch (m_wav.Open(path)) {
    case zOsOutputFile::OpenResult::Opened:
        break;
    case zOsOutputFile::OpenResult::InUse:
        GetLog() << "[!] Mixer output file '" << (path ? path : "") << "' is in use by another process.\n";
        return false;
    case zOsOutputFile::OpenResult::Failed:
        GetLog() << "[!] Failed to open mixer output file '" << (path ? path : "") << "': " << m_wav.GetError().c_str()
                 << ".\n";
        return false;
    }
    // The PCM format chunk that follows holds: 16 bytes long, format 1, two channels, 48000 Hz,
    // byte rate, 4-byte frames, 16 bits, then the data id.
    u8 header[WavHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutU32(header + 16, 16);
    PutU16(header + 20, 1);
    PutU16(header + 22, 2);
    PutU32(header + 24, SampleRate);
    PutU32(header + 28, BytesPerSecond);
    PutU16(header + 32, BytesPerFrame);
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    // The sizes start at 36 and 0, for an empty data chunk.
    if (!m_wav.Write(header, sizeof(header)) || !WriteHeaderSizes()) {
        GetLog() << "[!] Failed to write mixer output file '" << path << "': " << m_wav.GetError().c_str() << ".\n";
        // The part-written file is removed rather than left behind.
        m_wav.Abandon();
        return false;
    }
    return true;
}

bool zSMixMixer::WriteHeaderSizes() {
    u8 size[4];
    // 1920 data bytes, for example, give a RIFF size of 1956.
    PutU32(size, m_bytesWritten + WavHeaderBytes - 8);
    if (!m_wav.WriteAt(RiffSizeAt, size, 4)) return false;
    PutU32(size, m_bytesWritten);
    return m_wav.WriteAt(DataSizeAt, size, 4);
}

void zSMixMixer::FailOutput(const char* reason) {
    GetLog() << "[!] Failed to write mixer output file '" << m_wav.GetPath().c_str() << "': " << reason << ".\n";
    // m_outputFailed stays set until OpenOutputFile clears it.
    m_wav.Abandon();
    m_outputFailed = true;
}

void zSMixMixer::FinishOutputFile() {
    // The final sizes are written before Commit, and either failure removes the output.
    if (!WriteHeaderSizes() || !m_wav.Commit()) FailOutput(m_wav.GetError().c_str());
}

void zSMixMixer::SetFixedStep(i32 step) {
    // Ticks of 1/10000 s become frames, e.g. 100 gives 480; zero or a negative step restores
    // BlockBytes per Update.
    const i64 frames = step > 0 ? i64(step) * SampleRate / 10000 : 0;
    // The cap is a multiple of 4, so the step stays whole frames.
    m_fixedStep = static_cast<u32>(std::min<i64>(frames * BytesPerFrame, 0x7ffffffc));
    GetLog() << "Fixed mixer step: " << m_fixedStep << " bytes (step = " << step << ").\n";
}
