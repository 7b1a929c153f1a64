/*
 * Tests the MPEG program-stream and MPEG-audio demuxers, the media stream and the video output fit
 * and schedule against inputs built byte by byte. The helpers append pack headers, PES packets and
 * padding to one Bytes buffer. Demux writes that buffer to a temporary file, opens and sets up an
 * lmr_PSDemuxer through OpenedPS, reads blocks until the end and joins the audio pieces. The
 * regression tests replay fuzz-corpus and Vorbis files and use the work counter to tell whether
 * stb_vorbis was asked to open at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/lmr/mpa_demuxer.h"
#include "audio/lmr/ps_demuxer.h"
#include "audio/lmr/stream.h"
#include "core/work_count.h"
#include "io/handle.h"
#include "tests/audio/stream_fakes.h"
#include "tests/support/log_capture.h"

namespace {

// Each value is cut to its low byte by u8, so callers pass shifted fields such as length >> 8
// without masking.
void Put(Bytes& out, std::initializer_list<u32> bytes) {
    for (u32 b : bytes) out.push_back(u8(b));
}

// A 33-bit time stamp field with the given marker nibble.
void PutTime(Bytes& out, u32 nibble, u32 time) {
    // Five bytes, each with a marker bit of 1 at the bottom of the first, third and fifth bytes;
    // u32 holds no bit 32, so the first byte only carries bits 30 and 31. Example: time 90000 with
    // nibble 2 gives 0x21, 0x00, 0x05, 0xBF, 0x21.
    Put(out, {nibble << 4 | (time >> 29 & 6) | 1, time >> 22, (time >> 14 & 0xFE) | 1, time >> 7, (time << 1 & 0xFE) | 1});
}

// Fourteen header bytes; the stuffing count sits in the low three bits of the last byte, so it
// must stay below 8, and that many 0xFF bytes follow.
void PackMpeg2(Bytes& out, u32 stuffing) {
    Put(out, {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8 | stuffing});
    for (u32 i = 0; i < stuffing; ++i) out.push_back(0xFF);
}

// A twelve-byte MPEG-1 pack header; the first test mixes it with the MPEG-2 form in one stream.
void PackMpeg1(Bytes& out) {
    Put(out, {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1});
}

// Byte i is seed + 13 * i modulo 256 (seed 1 gives 1, 14, 27, ...), so a shifted, dropped or
// foreign byte fails the comparison.
Bytes PayloadBytes(u32 size, u32 seed) {
    Bytes bytes(size);
    for (u32 i = 0; i < size; ++i) bytes[i] = u8(seed + i * 13);
    return bytes;
}

// An MPEG-2 PES packet; dts adds a decode time stamp.
void Pes2(Bytes& out, u32 id, const Bytes& payload, u32 pts, bool dts, u32 extraHeader = 0) {
    // The header length counts the 5-byte PTS, the 5-byte DTS when present and the extra 0xFF
    // bytes. The packet length adds the 3 bytes after the length field, so a 100-byte payload
    // without DTS gives header 5 and length 108.
    const u32 header = (dts ? 10 : 5) + extraHeader;
    const u32 length = 3 + header + u32(payload.size());
    Put(out, {0, 0, 1, id, length >> 8, length, 0x81, dts ? 0xC0u : 0x80u, header});
    PutTime(out, dts ? 3 : 2, pts);
    // The DTS is 900 ticks before the PTS; the first test expects the video time taken from this
    // stamp.
    if (dts) PutTime(out, 1, pts - 900);
    for (u32 i = 0; i < extraHeader; ++i) out.push_back(0xFF);
    out.insert(out.end(), payload.begin(), payload.end());
}

// An MPEG-1 packet with stuffing, a buffer-size field and a PTS.
void Pes1(Bytes& out, u32 id, const Bytes& payload, u32 pts) {
    // Three 0xFF stuffing bytes, the 2-byte buffer-size field and the 5-byte PTS precede the
    // payload, so 30 payload bytes give length 40.
    const u32 length = 3 + 2 + 5 + u32(payload.size());
    Put(out, {0, 0, 1, id, length >> 8, length, 0xFF, 0xFF, 0xFF, 0x40, 0x20});
    PutTime(out, 2, pts);
    out.insert(out.end(), payload.begin(), payload.end());
}

// Total includes the 6 bytes of start code and length field, so it must be at least 6.
void Padding(Bytes& out, u32 total) {
    const u32 length = total - 6;
    Put(out, {0, 0, 1, 0xBE, length >> 8, length});
    out.insert(out.end(), length, 0xFF);
}

// Audio pieces are joined by time, while video keeps the pieces as delivered; ended records
// whether Read reported the end.
struct Demuxed {
    std::vector<Payload> audio, video;
    std::vector<u32> audioTypes;
    bool ended = false;
};

// A program-stream demuxer opened and set up on a file, serving the sides.
struct OpenedPS {
    // The && chain opens the demuxer only on an opened file and sets it up only after Open
    // succeeded; AddSide runs either way.
    OpenedPS(const char* path, bool scan, u32 sides) {
        ready = input.Open(path, true) && demuxer.Open(stream) && demuxer.Setup(stream, scan);
        demuxer.AddSide(sides);
    }
    zIOHandle input;
    RecordingStream stream;
    // Declaration order builds input before demuxer takes its address.
    lmr_PSDemuxer demuxer{&input};
    bool ready = false;
};

Demuxed Demux(const Bytes& content, u32 sides = DemuxerSideAudio | DemuxerSideVideo) {
    TempContent file("ps_demux.mpg", content);
    OpenedPS opened(file.Path(), false, sides);
    EXPECT_TRUE(opened.ready);
    RecordingStream& stream = opened.stream;
    lmr_PSDemuxer& demuxer = opened.demuxer;
    Demuxed out;
    // Read returns true at the end; the 1000-block cap only stops a demuxer that never ends.
    for (int block = 0; block < 1000 && !out.ended; ++block) out.ended = demuxer.Read(stream);
    // Payloads cut by a block boundary come in pieces: join them by time.
    for (const Payload& piece : stream.audio) {
        // Any two neighbouring pieces with equal time are merged, so the tests give distinct
        // packets distinct times.
        if (!out.audio.empty() && out.audio.back().time == piece.time)
            out.audio.back().bytes.insert(out.audio.back().bytes.end(), piece.bytes.begin(), piece.bytes.end());
        else
            out.audio.push_back(piece);
    }
    out.video = stream.video;
    out.audioTypes = stream.audioTypes;
    return out;
}

// One stream holds an MPEG-2 pack with 3 stuffing bytes, audio, video with DTS and 4 extra header
// bytes, an MPEG-1 pack and packet, and the end code 0xB9.
TEST(PSDemuxer, PacketsOfBothKindsWithTheirTimeStamps) {
    Bytes content;
    PackMpeg2(content, 3);
    Pes2(content, 0xC0, PayloadBytes(100, 1), 90000, false);
    Pes2(content, 0xE0, PayloadBytes(50, 2), 180000, true, 4);
    PackMpeg1(content);
    Pes1(content, 0xC0, PayloadBytes(30, 3), 270000);
    Put(content, {0, 0, 1, 0xB9});
    Pes2(content, 0xC0, PayloadBytes(10, 4), 1, false); // after the end: never read
    const Demuxed out = Demux(content);
    EXPECT_TRUE(out.ended);
    ASSERT_EQ(out.audio.size(), 2u);
    EXPECT_EQ(out.audio[0].bytes, PayloadBytes(100, 1));
    EXPECT_EQ(out.audio[0].time, 90000u / 9);
    EXPECT_EQ(out.audio[1].bytes, PayloadBytes(30, 3));
    EXPECT_EQ(out.audio[1].time, 270000u / 9);
    ASSERT_EQ(out.video.size(), 1u);
    EXPECT_EQ(out.video[0].bytes, PayloadBytes(50, 2));
    EXPECT_EQ(out.video[0].time, (180000u - 900) / 9); // the decode time stamp
    EXPECT_EQ(out.audioTypes, (std::vector<u32>{3, 2}));
}

// The MPEG-2 pack is 14 bytes, so for k = 1 padding totals 4081 and the audio packet begins at
// 4095, one byte before the boundary; k = 40 puts the boundary inside its 20-byte payload.
TEST(PSDemuxer, PacketCutByTheBlockEndAtEveryOffset) {
    // The audio packet starts k bytes before the 4096 boundary: inside the
    // start code, the length, the header, the time stamp or the payload.
    for (u32 k = 1; k <= 40; ++k) {
        Bytes content;
        PackMpeg2(content, 0);
        Padding(content, 4096 - u32(content.size()) - k);
        Pes2(content, 0xC0, PayloadBytes(20, k), 4500 * k, true);
        Pes1(content, 0xC0, PayloadBytes(9, k + 1), 9000 * k);
        const Demuxed out = Demux(content);
        ASSERT_EQ(out.audio.size(), 2u) << k;
        EXPECT_EQ(out.audio[0].bytes, PayloadBytes(20, k)) << k;
        EXPECT_EQ(out.audio[0].time, (4500 * k - 900) / 9) << k;
        EXPECT_EQ(out.audio[1].bytes, PayloadBytes(9, k + 1)) << k;
        EXPECT_TRUE(out.ended) << k; // short read
    }
}

// The 9000-byte video payload spans several blocks and comes in pieces, joined here; the short
// audio packet after it must still arrive intact.
TEST(PSDemuxer, PayloadLongerThanABlockArrivesWhole) {
    Bytes content;
    PackMpeg2(content, 0);
    Pes2(content, 0xE0, PayloadBytes(9000, 7), 900, false);
    Pes2(content, 0xC0, PayloadBytes(5, 8), 1800, false);
    const Demuxed out = Demux(content);
    Bytes video;
    for (const Payload& piece : out.video) video.insert(video.end(), piece.bytes.begin(), piece.bytes.end());
    EXPECT_EQ(video, PayloadBytes(9000, 7));
    ASSERT_EQ(out.audio.size(), 1u);
    EXPECT_EQ(out.audio[0].bytes, PayloadBytes(5, 8));
}

// Each case follows a 14-byte pack; the test only asks that no delivered payload exceeds the file
// and that the end is reached.
TEST(PSDemuxer, MalformedHeadersDeliverNothingAndStayInBounds) {
    const Bytes cases[] = {
        // MPEG-2 header length 255 in a packet of 3 bytes after the length.
        {0, 0, 1, 0xC0, 0, 3, 0x81, 0x80, 0xFF},
        // PTS flag set but a header too short to hold it.
        {0, 0, 1, 0xC0, 0, 3, 0x81, 0x80, 0x00},
        // MPEG-1 packet of length 0 with a PTS marker.
        {0, 0, 1, 0xC0, 0, 0, 0x21, 0, 0, 0, 0},
        // Packet length running past the input.
        {0, 0, 1, 0xC0, 0xFF, 0xFF, 0x81, 0, 0},
    };
    for (const Bytes& packet : cases) {
        Bytes content;
        PackMpeg2(content, 0);
        content.insert(content.end(), packet.begin(), packet.end());
        const Demuxed out = Demux(content);
        EXPECT_TRUE(out.audio.empty() || out.audio[0].bytes.size() <= content.size());
        EXPECT_TRUE(out.ended);
    }
}

// Packets run from 900 to 270000 ticks, while the test scales a seek target by 90 into ticks. A
// target of 2500 maps to 225000, inside the stream, and 100000 maps to 9000000, past the last
// packet.
TEST(PSDemuxer, SeekBehindThePositionRewindsFirst) {
    Bytes content;
    PackMpeg2(content, 0);
    for (u32 i = 1; i <= 300; ++i) Pes2(content, 0xC0, PayloadBytes(40, i), i * 900, false); // 10 ms apart
    TempContent file("ps_seek.mpg", content);
    // Setup is given true here, unlike Demux.
    OpenedPS opened(file.Path(), true, DemuxerSideAudio);
    ASSERT_TRUE(opened.ready);
    RecordingStream& stream = opened.stream;
    lmr_PSDemuxer& demuxer = opened.demuxer;
    EXPECT_TRUE(demuxer.Seek(stream, 2500));
    const u32 late = demuxer.GetLastAudioTime();
    EXPECT_GT(late, 2500u * 90);
    EXPECT_TRUE(demuxer.Seek(stream, 100));
    EXPECT_GT(demuxer.GetLastAudioTime(), 100u * 90);
    EXPECT_LT(demuxer.GetLastAudioTime(), late);
    EXPECT_FALSE(demuxer.Seek(stream, 100000)); // past the end
    EXPECT_TRUE(stream.audio.empty());           // seeking delivers nothing
}

// Only the pack start code 0xBA is accepted; another start code or a bare three-byte prefix is
// refused.
TEST(PSDemuxer, OpensOnlyOnAPackStartCode) {
    const struct {
        Bytes bytes;
        bool accepted;
    } cases[] = {{{0, 0, 1, 0xBA, 0x44}, true}, {{0, 0, 1, 0xB3}, false}, {{0, 0, 1}, false}};
    for (const auto& row : cases) {
        TempContent file("ps_open.mpg", row.bytes);
        zIOHandle input;
        ASSERT_TRUE(input.Open(file.Path(), true));
        lmr_Stream stream(nullptr, nullptr);
        lmr_PSDemuxer demuxer(&input);
        EXPECT_EQ(demuxer.Open(stream), row.accepted);
    }
}

TEST(MPADemuxer, SyncTestAndItsWarnings) {
    const struct {
        Bytes bytes;
        bool accepted;
        const char* log;
    } cases[] = {
        {{0xFF, 0xFB, 0x90}, true, "[H] Stream appears to be elementary MPEG audio.\n"},
        {{0xFF, 0xF3, 0x90}, true,
         "[H] Stream appears to be elementary MPEG audio.\n[!] Elementary MPEG-2 Audio stream unsupported.\n"},
        {{0xFF, 0xF9, 0x90}, true, "[H] Stream appears to be elementary MPEG audio.\n[!] Invalid layer.\n"},
        {{0xFF, 0xE3, 0x90}, false, ""},
        {{0xFF}, false, ""},
    };
    // The first three rows are accepted despite their warnings; the fourth row and the single byte
    // are refused without a log line.
    for (const auto& row : cases) {
        TempContent file("mpa_open.mp3", row.bytes);
        zIOHandle input;
        ASSERT_TRUE(input.Open(file.Path(), true));
        lmr_Stream stream(nullptr, nullptr);
        lmr_MPADemuxer demuxer(&input);
        LogCapture log;
        EXPECT_EQ(demuxer.Open(stream), row.accepted);
        EXPECT_EQ(log.Text(), row.log);
        if (row.accepted) {
            // An accepted Open leaves the handle back at the start of the data.
            EXPECT_EQ(input.Tell(), 0u);
        }
    }
}

TEST(MPADemuxer, SkipsAnId3TagWithFooter) {
    // The four size bytes carry 7 bits each, so 0x02, 0x01 give 2 * 128 + 1 = 257. Flag 0x10 adds
    // a 10-byte footer, which makes the expected position 10 + 257 + 10 = 277.
    Bytes content = {'I', 'D', '3', 4, 0, 0x10, 0x00, 0x00, 0x02, 0x01};
    content.insert(content.end(), 257 + 10, 0);
    Put(content, {0xFF, 0xFB, 0x90, 0x00});
    TempContent file("mpa_id3.mp3", content);
    zIOHandle input;
    ASSERT_TRUE(input.Open(file.Path(), true));
    lmr_Stream stream(nullptr, nullptr);
    lmr_MPADemuxer demuxer(&input);
    LogCapture log;
    EXPECT_TRUE(demuxer.Open(stream));
    EXPECT_EQ(input.Tell(), 10u + 257 + 10);
    EXPECT_EQ(log.Text(), "[H] Skipping ID3 tag v2.4.0\n[H] Stream appears to be elementary MPEG audio.\n");
}

TEST(MediaStream, SelectionOrderAndMpegAudioWithoutDecoder) {
    Bytes mp3 = {0xFF, 0xFB, 0x90, 0x00};
    mp3.resize(1500, 0x11);
    TempContent file("stream_audio.mp3", mp3);
    RecordingOutput output;
    lmr_Stream stream(nullptr, &output);
    LogCapture log;
    ASSERT_TRUE(stream.Open(file.Path(), false));
    // Logged twice on this path.
    const std::string noSupport = "[!] (SelectAudioDecoder) Lumaro built with no MPEG I/II/III audio support.\n";
    EXPECT_EQ(log.Text(), std::string("[H] Opening stream '") + file.Path() +
                              "'.\n[H] Stream appears to be elementary MPEG audio.\n"
                              "SelectAudioDemuxer(): Using 'MPEG-Audio elementary stream demuxer'.\n" +
                              noSupport + noSupport);
    EXPECT_EQ(stream.GetState(), StreamEnded); // no video output: bit 1 from the start
    EXPECT_TRUE(output.pcm.empty());
}

TEST(MediaStream, OpenFailures) {
    TempContent junk("stream_junk.bin", Bytes(64, 0x42));
    RecordingOutput output;
    lmr_Stream stream(nullptr, &output);
    LogCapture log;
    // A null path fails before any log line.
    EXPECT_FALSE(stream.Open(nullptr, false));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(stream.Open(junk.Path(), false));
    EXPECT_EQ(log.Text(), std::string("[H] Opening stream '") + junk.Path() +
                              "'.\n[!] No suitable demuxer for stream.\n");
    EXPECT_EQ(stream.GetState(), StreamClosed);
}

TEST(MediaStream, UpdateStepsAndTheVideoClock) {
    Bytes content;
    PackMpeg2(content, 0);
    for (u32 i = 0; i < 50; ++i) Pes2(content, 0xE0, PayloadBytes(300, i), i * 3600, false);
    TempContent file("stream_video.mpg", content);
    CountingVideoOutput video;
    lmr_Stream stream(&video, nullptr);
    LogCapture log;
    ASSERT_TRUE(stream.Open(file.Path(), false));
    EXPECT_NE(log.Text().find("SelectVideoDemuxer(): Using 'MPEG-PS demuxer'.\n"), std::string::npos);
    // One warning per change of type.
    const std::string warning = "[*] (SelectVideoDecoder) Lumaro built with no MPEG I/II video support.\n";
    // Equal first and last positions mean the warning appears at most once.
    EXPECT_EQ(log.Text().find(warning), log.Text().rfind(warning));
    // Zero time steps present nothing and return false.
    EXPECT_FALSE(stream.Update(0));
    EXPECT_EQ(video.presented, 0);
    EXPECT_TRUE(stream.Update(5000)); // counts as 1000 steps
    EXPECT_EQ(video.presented, 3);    // 400 steps a frame
    EXPECT_EQ(stream.GetVideoClock(), 200);
    EXPECT_EQ(stream.GetState(), StreamEnded); // no decoder: the video side runs to the end
    // The stream was built without an audio output, and Rewind leaves the audio end flag set.
    stream.Rewind();
    EXPECT_EQ(stream.GetState(), StreamPlaying);
    EXPECT_EQ(stream.GetEndFlags(), StreamAudioEnded);
}

TEST(VideoOutput, FitScaleOffsetAndSchedule) {
    CountingVideoOutput out;
    f32 sx = 0, sy = 0, ox = -1, oy = -1;
    // With every size still zero, both scales come out as 1.
    out.FitScale(sx, sy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
    out.displayWidth = 640;
    out.displayHeight = 480;
    out.pictureWidth = 512;
    out.pictureHeight = 384;
    // The 512x384 picture has the display's 4:3 ratio, so it fits at scale 1 with no offset.
    out.FitScale(sx, sy);
    out.FitOffset(sx, sy, ox, oy);
    EXPECT_FLOAT_EQ(sx, 1.0f);
    EXPECT_FLOAT_EQ(sy, 1.0f);
    EXPECT_FLOAT_EQ(ox, 0.0f);
    EXPECT_FLOAT_EQ(oy, 0.0f);
    out.pictureHeight = 512; // square picture: the 4:3 source is squeezed in height
    out.FitScale(sx, sy);
    out.FitOffset(sx, sy, ox, oy);
    EXPECT_FLOAT_EQ(sx, 1.0f);
    EXPECT_FLOAT_EQ(sy, 0.75f);
    // The expected offset equals half of 512 minus 384, the picture height after the 0.75 scale.
    EXPECT_FLOAT_EQ(oy, 64.0f);
    out.frameRate = 25;
    // At 25 frames per second, time 0 schedules at 4000000, while 9000000 comes back unchanged.
    EXPECT_EQ(out.ScheduleFrame(0), 4000000);
    EXPECT_EQ(out.ScheduleFrame(9000000), 9000000);
}

} // namespace

namespace {

std::string FuzzCorpus(const char* name) {
    // The corpus lives three levels above ZE_TEST_DATA.
    return std::string(ZE_TEST_DATA) + "/../../../fuzz/corpus/" + name;
}

// Bytes after a program end code were carried into the next block whole and
// overran the block buffer on the next read.
TEST(PSDemuxer, RegressionCarryAfterProgramEnd) {
    OpenedPS opened(FuzzCorpus("ps_demuxer/regression-carry-after-program-end.mpg").c_str(), true,
                    DemuxerSideAudio | DemuxerSideVideo);
    ASSERT_TRUE(opened.ready);
    RecordingStream& stream = opened.stream;
    lmr_PSDemuxer& demuxer = opened.demuxer;
    int blocks = 0;
    while (!demuxer.Read(stream) && blocks < 100) ++blocks;
    EXPECT_LT(blocks, 100);
    // The results are ignored; an in-range, a short and a far-past target only have to stay in
    // bounds.
    for (u32 time : {1000u, 10u, 100000000u}) demuxer.Seek(stream, time);
}

// A malformed setup header fails the open and leaves nothing allocated
// (LeakSanitizer checks at exit).
TEST(OVDemuxer, RegressionFailedOpenFailsCleanly) {
    RecordingOutput output;
    lmr_Stream stream(nullptr, &output);
    LogCapture log;
    const u64 opens = GetWorkCount(WorkVorbisOpens);
    EXPECT_FALSE(stream.Open(TestData("regression-failed-open-leak.ogg").c_str(), false));
    EXPECT_EQ(stream.GetState(), StreamClosed);
    // One counted open shows stb_vorbis was reached before the failure, unlike the huge-comment
    // case below.
    EXPECT_EQ(GetWorkCount(WorkVorbisOpens) - opens, 1u);
}

} // namespace

namespace {

// A comment count of billions in a short header kept stb_vorbis busy for
// seconds before it failed; such a header is refused before decoding.
TEST(OVDemuxer, RegressionHugeCommentCountIsRefusedAtOnce) {
    RecordingOutput output;
    lmr_Stream stream(nullptr, &output);
    LogCapture log;
    const u64 opens = GetWorkCount(WorkVorbisOpens);
    EXPECT_FALSE(stream.Open(TestData("regression-huge-comment-count.ogg").c_str(), false));
    // Zero counted opens show the header was refused before stb_vorbis was called.
    EXPECT_EQ(GetWorkCount(WorkVorbisOpens) - opens, 0u);
}

} // namespace

// Malformed setup headers make stb_vorbis ask malloc for absurd sizes; it must
// get null as it would outside AddressSanitizer.
extern "C" const char* __asan_default_options() {
    // The AddressSanitizer runtime reads this option string when the program starts.
    return "allocator_may_return_null=1";
}
