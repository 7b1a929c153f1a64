/*
 * Reads, writes and evaluates motions. A motion holds a list of float curves (zMotionChannel),
 * each marked with a channel id, plus a quaternion rotation track that counts only while
 * UseQuaternion is on. Channel ids map to words through a table indexed by id minus one, and 0
 * means unknown. Reading a "Motion" tag appends a channel per "Channel" child and, when no
 * LoopMode is given, takes the loop mode from the channels. The quaternion track is written as a
 * binary block of 20-byte records.
 */
#include "scene/motion.h"

#include <cstring>
#include <new>

#include "core/alloc_category.h"
#include "core/log.h"
#include "markup/meta_tag.h"
#include "render/key_text.h"
#include "script/script_object.h"

namespace {

// Indexed by id minus one, so id 1 is "PositionX" and id 10 is "PivotX".
const char* const ChannelWords[MotionChannelIdLast] = {
    "PositionX", "PositionY", "PositionZ", "RotationX", "RotationY", "RotationZ", "ScaleX",   "ScaleY",
    "ScaleZ",    "PivotX",    "PivotY",    "PivotZ",    "DiffuseR",  "DiffuseG",  "DiffuseB", "SpecularR",
    "SpecularG", "SpecularB", "DiffuseI",  "SpecularI", "ConeAngle", "EdgeAngle", "Alpha",    "Zoom",
    "Range",     "FogStart",  "FogEnd",    "FogR",      "FogG",      "FogB",
};

// Motion loop words; Constant is the default and not written.
struct MotionLoopWord {
    const char* word;
    i32 mode;
};
// Used both ways: the reader sets the mode of the matching word, and the writer emits the word of
// the matching mode. A mode not in this table, such as Constant, writes no LoopMode tag.
const MotionLoopWord MotionLoopWords[] = {
    {"Repeat", LoopModeRepeat},
    {"Reset", LoopModeReset},
    {"Oscillate", LoopModeOscillate},
    {"OffsetAndRepeat", LoopModeOffsetRepeat},
};

// One binary record: five 4-byte floats, time first, then x, y, z and w.
constexpr u32 QuaternionKeySize = 5 * 4;
// Initial reserve of the key array, restored by Clear.
constexpr u32 QuaternionKeyCapacity = 16;

const char* NameOf(const zMetaTag* tag) {
    return tag ? tag->GetName().CStr() : "";
}

// "time:x,y,z,w"; false when a ':' or ',' is missing.
bool ParseQuaternionKeyText(const char* text, f32& time, zQuaternion& rotation) {
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    time = ParseKeyFloat(text, colon);
    f32* components[] = {&rotation.x, &rotation.y, &rotation.z, &rotation.w};
    const char* begin = colon + 1;
    for (int index = 0; index < 4; ++index) {
        // The first three components end at a comma, the last at the end of the text. For
        // "0.5:0,0,0,1" the time is 0.5 and w is 1.
        const char* end = index < 3 ? std::strchr(begin, ',') : begin + std::strlen(begin);
        if (!end) return false;
        *components[index] = ParseKeyFloat(begin, end);
        begin = end + 1;
    }
    return true;
}

} // namespace

// Null for 0, for negatives and past the last id.
const char* GetMotionChannelWord(i32 id) {
    return id >= 1 && id <= MotionChannelIdLast ? ChannelWords[id - 1] : nullptr;
}

// A linear search over the table. It returns 0 for null or an unknown word, which the channel
// reader treats as not found.
i32 FindMotionChannelId(const char* word) {
    if (!word) return 0;
    for (i32 id = 1; id <= MotionChannelIdLast; ++id)
        if (std::strcmp(ChannelWords[id - 1], word) == 0) return id;
    return 0;
}

// ---- zMotionChannel

u32 zMotionChannel::GetMemorySize() const {
    // An estimate of the channel's footprint: 84 bytes plus 44 per key, so 10 keys give 524.
    return 84 + 44 * GetKeyCount();
}

// Once the root is right this returns true. An Id that is not a string is skipped, and an unknown
// word leaves channelId as it was.
bool zMotionChannel::ParseChannelTag(const zMetaTag* tag) {
    if (!tag || tag->GetName() != "Channel") {
        GetLog() << "[!] Could not parse motion channel. Root tag id is incorrect (" << NameOf(tag) << ").\n";
        return false;
    }
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        const char* word = nullptr;
        if (name == "Curve") {
            // The curve's own keys are read through the base ParseTag; its result is not looked
            // at.
            ParseTag(child);
        } else if (name == "Id") {
            if (!child->GetValue().GetString(word)) continue;
            i32 id = FindMotionChannelId(word);
            if (id) {
                channelId = id;
            } else {
                GetLog() << "[*] Unknown channel id '" << word << "'.\n";
            }
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <Channel>.\n";
        }
    }
    return true;
}

zMetaTag* zMotionChannel::SerializeChannelTag() const {
    zMetaTag* root = new (std::nothrow) zMetaTag("Channel");
    if (!root) {
        GetLog() << "[!] Could not create channel root tag to serialize.\n";
        return nullptr;
    }
    AttachTag(root, SerializeTag());
    // An unknown id is logged and the tag goes out without an Id. Reading it back through
    // zMotion::ParseTag then keeps the 0 the channel was made with.
    if (const char* word = GetMotionChannelWord(channelId)) {
        AttachTag(root, new (std::nothrow) zMetaTag("Id", word));
    } else {
        GetLog() << "[*] Unknown motion channel type (" << channelId << ").\n";
    }
    return root;
}

// ---- zQuaternionTrack

zQuaternionTrack::zQuaternionTrack() : m_keys(QuaternionKeyCapacity) {}

zQuaternionTrack::~zQuaternionTrack() = default;

bool zQuaternionTrack::AddKey(f32 time, const zQuaternion& rotation) {
    // On a failed Add the key is deleted here, so only keys the array accepted survive.
    auto* key = new (std::nothrow) zQuaternionKey();
    if (!key) return false;
    key->time = time;
    key->rotation = rotation;
    if (!m_keys.Add(key, true)) {
        delete key;
        return false;
    }
    return true;
}

void zQuaternionTrack::Clear() {
    // Keys are freed and the reserve restored. Resetting the cache index keeps the next segment
    // search from starting at a segment that no longer exists.
    m_keys.Clear(true);
    m_keys.Reserve(QuaternionKeyCapacity);
    m_cacheIndex = -1;
}

void zQuaternionTrack::Evaluate(f32 time, zQuaternion& out, i32 loopMode, f32 rangeStart,
                                f32 rangeEnd) const {
    const u32 count = GetKeyCount();
    // An empty track leaves out untouched.
    if (count == 0) return;
    const zQuaternionKey* first = GetKey(0);
    const zQuaternionKey* last = GetKey(count - 1);
    f32 start;
    f32 end;
    // The loop span comes from the first and last key times together with the requested range.
    ResolveCurveRange(first->time, last->time, rangeStart, rangeEnd, start, end);
    // No offset applies to rotations: OffsetAndRepeat wraps like Repeat.
    f32 periods;
    if (!MapLoopTime(time, loopMode, start, end, periods)) {
        // When the loop mapping refuses the time, the result is the default quaternion rather than
        // any key.
        out = zQuaternion();
        return;
    }
    // NaN too, so that the segment search below always has a segment.
    if (!(time > first->time)) {
        out = first->rotation;
        return;
    }
    if (time >= last->time) {
        out = last->rotation;
        return;
    }
    // Here time lies strictly between the first and last key times, so a segment and its following
    // key both exist. With keys at 0 and 2 and time 0.5, u is 0.25. The segment search is handed
    // the cached index that Clear resets to -1.
    auto timeAt = [this](u32 index) { return GetKey(index)->time; };
    const u32 segment = FindKeySegment(m_cacheIndex, count, timeAt, time);
    const zQuaternionKey* k0 = GetKey(segment);
    const zQuaternionKey* k1 = GetKey(segment + 1);
    const f32 u = (time - k0->time) / (k1->time - k0->time);
    out = zQuaternion::Slerp(u, k0->rotation, k1->rotation);
}

bool zQuaternionTrack::ParseTag(const zMetaTag* tag) {
    if (!tag || tag->GetName() != "QChannel") {
        GetLog() << "[!] Could not parse motion quaternion channel. Root tag id is incorrect (" << NameOf(tag)
                 << ").\n";
        return false;
    }
    // Clearing first makes a re-read replace the keys. Both "Keys" and "BinaryKeys" children then
    // append in file order.
    Clear();
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        if (name == "BinaryKeys") {
            ParseBinaryKeys(child);
            continue;
        }
        if (name != "Keys") {
            GetLog() << "[*] Unknown tag '" << name << "' in <QChannel>.\n";
            continue;
        }
        zLinkedListIterator keys{};
        while (const zMetaTag* key = child->GetNextChild(keys)) {
            // Children not named "Key" are skipped without a log line.
            if (key->GetName() != "Key") continue;
            const char* text = nullptr;
            if (!key->GetValue().GetString(text)) {
                GetLog() << "[*] Invalid key tag while parsing quaternion channel.\n";
                continue;
            }
            f32 time = 0.0f;
            zQuaternion rotation;
            if (!ParseQuaternionKeyText(text, time, rotation)) {
                GetLog() << "[*] Mangled keyframe tag while parsing quaternion channel.\n";
                // A mangled key stops the read with false and keeps the keys already added.
                // zMotion::ParseTag does not look at this result.
                return false;
            }
            if (!AddKey(time, rotation)) return false;
        }
    }
    return true;
}

void zQuaternionTrack::ParseBinaryKeys(const zMetaTag* tag) {
    zKeyBlock block;
    if (!FindKeyBlock(tag, block)) return;
    // Only whole records inside the block are read.
    const u32 fitting = block.size / QuaternionKeySize;
    // The stated count is capped by the whole records the block holds. A count of 10 in a 100-byte
    // block reads 5 keys, and a count of 0 or less reads none.
    const u32 reading = block.count <= 0 ? 0 : u32(block.count) < fitting ? u32(block.count) : fitting;
    WarnShortKeyBlock("BinaryKeys", reading, block.count);
    for (u32 index = 0; index < reading; ++index) {
        f32 numbers[5];
        // Copying through memcpy avoids reading floats straight from an unaligned byte buffer.
        std::memcpy(numbers, block.data + index * QuaternionKeySize,
                    QuaternionKeySize); // little-endian hosts
        // The first key that cannot be stored ends the read; earlier keys stay.
        if (!AddKey(numbers[0], zQuaternion(numbers[1], numbers[2], numbers[3], numbers[4]))) return;
    }
}

zMetaTag* zQuaternionTrack::SerializeTag() const {
    zMetaTag* root = new (std::nothrow) zMetaTag("QChannel");
    // The child tag is only attempted when the root exists. All three allocations are then checked
    // together, and whatever was made is freed on any failure.
    zMetaTag* binary = root ? new (std::nothrow) zMetaTag("BinaryKeys") : nullptr;
    const u32 count = GetKeyCount();
    const u32 size = count * QuaternionKeySize;
    // An empty track still gets a one-byte buffer, while the Data size stays 0.
    auto* block = new (std::nothrow) unsigned char[size ? size : 1];
    if (!root || !binary || !block) {
        delete[] block;
        delete binary;
        delete root;
        GetLog() << "[!] Could not create quaternion channel root tag to serialize.\n";
        return nullptr;
    }
    for (u32 index = 0; index < count; ++index) {
        const zQuaternionKey* key = GetKey(index);
        const f32 numbers[5] = {key->time, key->rotation.x, key->rotation.y, key->rotation.z,
                                key->rotation.w};
        std::memcpy(block + index * QuaternionKeySize, numbers, QuaternionKeySize);
    }
    // The count is written next to the data; the reader caps it by the data's size.
    AttachTag(binary, new (std::nothrow) zMetaTag("Count", i32(count)));
    AttachTag(binary, new (std::nothrow) zMetaTag("Data", block, size));
    delete[] block;
    AttachTag(root, binary);
    return root;
}

// ---- zMotion

zMotion::zMotion(const char* name) : m_name(name) {}

// A motion that outlived its owner goes when its last source does: the
// handles scripts took to it since die with it.
zMotion::~zMotion() {
    InvalidateScriptRecords(this);
}

zMotionChannel* zMotion::AddChannel(i32 id) {
    zScopedAllocCategory category(AllocCategoryScene);
    // Allocations made here count under the scene category.
    auto* channel = new (std::nothrow) zMotionChannel(id);
    if (!channel) {
        GetLog() << "[!] Could not allocate channel.\n";
        return nullptr;
    }
    m_channels.Add(channel);
    return channel;
}

// Stops at the first allocation that fails and returns false, keeping the channels already added.
bool zMotion::AddChannels(u32 count) {
    for (u32 index = 0; index < count; ++index)
        if (!AddChannel(0)) return false;
    return true;
}

zMotionChannel* zMotion::FirstChannel() const {
    return static_cast<zMotionChannel*>(m_channels.GetHead());
}

zMotionChannel* zMotion::NextChannel(const zMotionChannel* channel) {
    return static_cast<zMotionChannel*>(channel->GetNext());
}

zMotionChannel* zMotion::FindChannel(i32 id) const {
    for (zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel))
        if (channel->channelId == id) return channel;
    return nullptr;
}

// Walks the links from the head; null when the index is past the last channel.
zMotionChannel* zMotion::GetChannel(u32 index) const {
    zLinkedListEntry* entry = m_channels.GetHead();
    for (; entry && index > 0; --index)
        entry = entry->GetNext();
    return static_cast<zMotionChannel*>(entry);
}

void zMotion::GetChannels(zMotionChannel* position[3], zMotionChannel* rotation[3],
                          zMotionChannel* scale[3]) const {
    // Any of the three arrays may be null to skip that group. Each slot takes the channel with id
    // ChannelPositionX + group * 3 + axis, so rotation Y looks up ChannelPositionX + 4. A missing
    // channel stores null.
    zMotionChannel** groups[] = {position, rotation, scale};
    for (i32 group = 0; group < 3; ++group) {
        if (!groups[group]) continue;
        for (i32 axis = 0; axis < 3; ++axis)
            groups[group][axis] = FindChannel(ChannelPositionX + group * 3 + axis);
    }
}

// The largest channel end time, 0 without channels. The first channel's end is always taken, so
// all-negative ends give the largest of them.
f32 zMotion::GetLength() const {
    f32 length = 0.0f;
    bool first = true;
    for (const zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel)) {
        f32 end = channel->GetEndTime();
        if (first || end > length) length = end;
        first = false;
    }
    return length;
}

bool zMotion::GetTimeRange(f32& start, f32& end) const {
    // Without channels, start and end are left untouched; otherwise they become the smallest first
    // time and the largest last time.
    if (GetChannelCount() == 0) return false;
    for (const zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel)) {
        f32 first;
        f32 last;
        channel->GetTimeRange(first, last);
        if (channel == FirstChannel() || first < start) start = first;
        if (channel == FirstChannel() || last > end) end = last;
    }
    return true;
}

bool zMotion::HasQuaternionKeys() const {
    // Keys read while UseQuaternion is off are kept but not reported here.
    return m_useQuaternion && m_rotationKeys.GetKeyCount() > 0;
}

// An axis without a channel keeps whatever out already held for it.
void zMotion::EvaluateTriple(i32 firstId, f32 time, f32 out[3], i32 loopMode) const {
    for (i32 axis = 0; axis < 3; ++axis)
        if (const zMotionChannel* channel = FindChannel(firstId + axis))
            channel->Evaluate(time, out[axis], loopMode);
}

void zMotion::EvaluatePosition(f32 time, f32 out[3], i32 loopMode) const {
    EvaluateTriple(ChannelPositionX, time, out, loopMode);
}

void zMotion::EvaluateRotation(f32 time, f32 out[3], i32 loopMode) const {
    EvaluateTriple(ChannelRotationX, time, out, loopMode);
}

void zMotion::EvaluateQuaternion(f32 time, zQuaternion& out, i32 loopMode, f32 rangeStart,
                                 f32 rangeEnd) const {
    // The range bounds go to the track's own range resolution and loop mapping.
    m_rotationKeys.Evaluate(time, out, loopMode, rangeStart, rangeEnd);
}

u32 zMotion::GetMemorySize() const {
    // An estimate: 92 bytes, 20 per quaternion key, plus each channel's own estimate.
    u32 size = 92 + 20 * m_rotationKeys.GetKeyCount();
    for (const zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel))
        size += channel->GetMemorySize();
    return size;
}

u32 zMotion::Reduce(f32 tolerance) {
    zScopedAllocCategory category(AllocCategoryScene);
    u32 total = 0;
    for (zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel)) {
        // Each channel is reduced again until a pass removes nothing. Passes removing 3, then 1,
        // then 0 keys add 4 to the total.
        while (u32 removed = channel->Reduce(tolerance))
            total += removed;
    }
    return total;
}

bool zMotion::ParseTag(const zMetaTag* tag) {
    if (!tag || tag->GetName() != "Motion") {
        GetLog() << "[!] Could not parse motion, root tag id is incorrect (" << NameOf(tag) << ").\n";
        return false;
    }
    // Only the loop mode is reset before reading. The name, the quaternion flag and the track keep
    // their values unless their tags appear, and channels are appended to those already held.
    m_loopMode = LoopModeConstant;
    bool loopModeGiven = false;
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        const char* text = nullptr;
        if (name == "Id") {
            if (child->GetValue().GetString(text)) m_name = text;
        } else if (name == "UseQuaternion") {
            bool use = false;
            if (child->GetValue().GetBool(use)) m_useQuaternion = use;
        } else if (name == "QChannel") {
            m_rotationKeys.ParseTag(child);
        } else if (name == "LoopMode") {
            if (!child->GetValue().GetString(text)) continue;
            for (const MotionLoopWord& loop : MotionLoopWords)
                if (zString(text) == loop.word) m_loopMode = loop.mode;
            loopModeGiven = true;
        } else if (name == "Channel") {
            // The channel is appended before it is parsed, so a failed parse still leaves a
            // channel with id 0.
            if (zMotionChannel* channel = AddChannel(0)) channel->ParseChannelTag(child);
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <Motion>.\n";
        }
    }
    // Without a LoopMode tag, the first channel in list order whose post behaviour is not Constant
    // decides the loop mode.
    if (!loopModeGiven) {
        for (const zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel)) {
            i32 behavior = channel->GetPostBehavior();
            if (behavior != LoopModeConstant) {
                m_loopMode = behavior;
                break;
            }
        }
    }
    return true;
}

zMetaTag* zMotion::SerializeTag() const {
    zMetaTag* root = new (std::nothrow) zMetaTag("Motion");
    if (!root) {
        GetLog() << "[!] Could not create managed root tag to serialize.\n";
        return nullptr;
    }
    // A name without a buffer is written as "".
    AttachTag(root, new (std::nothrow) zMetaTag("Id", m_name.CStr() ? m_name.CStr() : ""));
    for (const MotionLoopWord& loop : MotionLoopWords)
        if (m_loopMode == loop.mode) AttachTag(root, new (std::nothrow) zMetaTag("LoopMode", loop.word));
    // UseQuaternion and the quaternion track are written even when the track is empty.
    AttachTag(root, new (std::nothrow) zMetaTag("UseQuaternion", m_useQuaternion));
    AttachTag(root, m_rotationKeys.SerializeTag());
    for (const zMotionChannel* channel = FirstChannel(); channel; channel = NextChannel(channel))
        AttachTag(root, channel->SerializeChannelTag());
    return root;
}
