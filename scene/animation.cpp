/*
 * Implements the animation sources, the script source lists and the player declared in the header.
 * Each source's update steps its weight fade first and then its clock. The player's
 * UpdateAnimation scales the frame time, updates every source and deletes those that faded out to
 * exactly 0. It then blends rotations and lets each weighted source's Apply average its channels
 * into the owner. The per-channel weight table lives on UpdateAnimation's stack and is exposed
 * through m_channelWeights only while that call runs, so Apply blends only inside it. Motions are
 * held as shared pointers in a vector that ParseTag fills and SerializeTag writes back.
 */
#include "scene/animation.h"

#include <new>

#include "core/alloc_category.h"
#include "core/log.h"
#include "markup/meta_tag.h"
#include "scene/motion.h"

// ---- sources ----

void zAnimationSource::SetWeight(f32 weight, f32 fadeTime) {
    if (weight < 0.0f) weight = 0.0f;
    if (fadeTime > 0.0f) {
        m_targetWeight = weight;
        // The speed comes from the current weight, so the target is reached exactly after
        // fadeTime: fading 0.2 to 1 over 0.4 s gives a speed of 2 per second.
        m_weightSpeed = (weight - m_weight) / fadeTime;
    } else {
        m_weight = weight;
        m_targetWeight = weight;
        m_weightSpeed = 0.0f;
    }
}

void zAnimationSource::FadeOut(f32 fadeTime) {
    m_fadingOut = true;
    if (fadeTime > 0.0f) {
        m_targetWeight = 0.0f;
        // With the weight already 0 the speed is -0, which compares equal to 0, so
        // StepWeightAndClock leaves it alone and the player drops the source on its next update.
        m_weightSpeed = -m_weight / fadeTime;
    } else {
        m_weight = 0.0f;
        m_targetWeight = 0.0f;
        m_weightSpeed = 0.0f;
    }
}

void zAnimationSource::StepWeightAndClock(f32 dt) {
    if (m_weightSpeed != 0.0f) {
        m_weight += dt * m_weightSpeed;
        // Clamping on overshoot is what makes the weight land exactly on the target; for example,
        // speed 2, weight 0.9 and dt 0.1 give 1.1, which becomes 1 with the fade stopped. The
        // player's exact-zero removal test depends on this.
        if ((m_weightSpeed > 0.0f && m_weight > m_targetWeight) ||
            (m_weightSpeed < 0.0f && m_weight < m_targetWeight)) {
            m_weight = m_targetWeight;
            m_weightSpeed = 0.0f;
        }
    }
    // The clock advances whatever the weight, so a source at weight 0 keeps time; a negative scale
    // runs it backwards.
    m_clock += dt * m_clockScale;
}

void zAnimationSourceList::SetClock(f32 clock) {
    for (Node* node = GetHead(); node; node = node->next)
        node->value->SetClock(clock);
}

void zAnimationSourceList::SetClockScale(f32 scale) {
    for (Node* node = GetHead(); node; node = node->next)
        node->value->SetClockScale(scale);
}

void zAnimationSourceList::SetWeight(f32 weight, f32 fadeTime) {
    for (Node* node = GetHead(); node; node = node->next)
        node->value->SetWeight(weight, fadeTime);
}

void zAnimationSourceList::SetLoop(f32 start, f32 end) {
    for (Node* node = GetHead(); node; node = node->next)
        node->value->SetLoop(start, end);
}

void zAnimationSourceList::SetLoopMode(i32 mode) {
    for (Node* node = GetHead(); node; node = node->next)
        node->value->SetLoopMode(mode);
}

f32 zAnimationSourceList::GetClock() const {
    return GetHead() ? GetHead()->value->GetClock() : 0.0f;
}

zMotionAnimationSource::zMotionAnimationSource(const zMotion* motion)
    : m_motion(motion), m_loopMode(motion ? motion->GetLoopMode() : LoopModeConstant),
      m_loopStart(CurveRangeFirstKey), m_loopEnd(CurveRangeLastKey) {
    // Playing reads the motion and never changes it; the count is all that
    // the kept pointer changes.
    if (motion && motion->GetRefCount() > 0) m_keptMotion = const_cast<zMotion*>(motion);
    if (motion) {
        motion->GetTimeRange(m_loopStart, m_loopEnd);
        // The previous values start at the loop start, so a relative source's first evaluation
        // adds only the change since the start of the range.
        motion->EvaluatePosition(m_loopStart, m_previousPosition, m_loopMode);
        if (motion->HasQuaternionKeys()) {
            motion->EvaluateQuaternion(m_loopStart, m_previousQuaternion, m_loopMode, m_loopStart, m_loopEnd);
        } else {
            motion->EvaluateRotation(m_loopStart, m_previousRotation, m_loopMode);
        }
    }
}

void zMotionAnimationSource::Update(f32 dt) {
    StepWeightAndClock(dt);
}

bool zMotionAnimationSource::IsDone() const {
    if (!m_motion) return true;
    if (m_loopMode == LoopModeRepeat || m_loopMode == LoopModeOscillate || m_loopMode == LoopModeOffsetRepeat)
        return false;
    // A positive scale finishes past the end and any other scale before the start; for range 0..2,
    // clock 2.1 at scale 1 is done, while a scale of 0 inside the range never finishes.
    if (m_clockScale > 0.0f) return m_clock > m_loopEnd;
    return m_clock < m_loopStart;
}

void zMotionAnimationSource::SetLoop(f32 start, f32 end) {
    if (m_rangeLocked) return;
    m_loopStart = start;
    m_loopEnd = end;
}

void zMotionAnimationSource::SetLoopMode(i32 mode) {
    if (m_rangeLocked) return;
    m_loopMode = mode;
}

bool zMotionAnimationSource::EvaluateRotation(zQuaternion& record) {
    if (!m_motion || !m_motion->HasQuaternionKeys()) return false;
    zQuaternion rotation;
    m_motion->EvaluateQuaternion(m_clock, rotation, m_loopMode, m_loopStart, m_loopEnd);
    if (m_relative) {
        // Multiplying by the inverse of the last rotation leaves only the motion's turn since its
        // previous evaluation, which is then applied on top of what record already holds.
        zQuaternion change = zQuaternion::Multiply(rotation, m_previousQuaternion.Inverse());
        record = zQuaternion::Multiply(change, record);
    } else {
        record = rotation;
    }
    // Updated in both modes, so switching to relative later does not replay the whole rotation at
    // once.
    m_previousQuaternion = rotation;
    return true;
}

void zMotionAnimationSource::Apply(zAnimationPlayer& player) {
    if (!m_motion) return;
    const bool quaternionRotation = m_motion->HasQuaternionKeys();
    f32* channelWeights = player.GetChannelWeights();
    for (const zMotionChannel* channel = m_motion->FirstChannel(); channel;
         channel = zMotion::NextChannel(channel)) {
        const i32 id = channel->channelId;
        if (channel->GetKeyCount() == 0) continue;
        const bool rotationChannel = id >= ChannelRotationX && id <= ChannelRotationZ;
        // With quaternion keys the rotation comes from EvaluateRotation in the player's rotation
        // pass, so the Euler channels would only fight it.
        if (quaternionRotation && rotationChannel) continue;

        f32 value = 0.0f;
        channel->Evaluate(m_clock, value, m_loopMode, m_loopStart, m_loopEnd);
        if (m_relative && id >= ChannelPositionX && id <= ChannelRotationZ) {
            f32 current = 0.0f;
            if (player.GetChannelValue(id, current)) {
                f32& previous = rotationChannel ? m_previousRotation[id - ChannelRotationX]
                                                : m_previousPosition[id - ChannelPositionX];
                const f32 raw = value;
                // For example, with the owner at 5, previous 2 and the motion now at 3, the owner
                // moves by 1 to 6 and previous becomes 3. When the owner lacks the channel,
                // previous is not updated.
                value = current + value - previous;
                previous = raw;
            }
        }
        // Script-made channels may carry any id: only those inside the weight
        // table can be blended.
        if (m_weight == 0.0f || !channelWeights || id < 0 || id >= static_cast<i32>(ChannelWeightCount))
            continue;
        f32 current = 0.0f;
        if (!player.GetChannelValue(id, current)) continue;
        const f32 accumulated = channelWeights[id];
        const f32 total = accumulated + m_weight;
        if (total == 0.0f) continue;
        // The first source on a channel has accumulated 0 and so sets its value outright. A second
        // source with weight 1.5 and value 10, over current 4 with 0.5 accumulated, gives (15 + 2)
        // / 2 = 8.5.
        player.SetChannelValue(id, (value * m_weight + current * accumulated) / total);
        channelWeights[id] += m_weight;
    }
}

// ---- player ----

zAnimationPlayer::~zAnimationPlayer() {
    Stop();
}

bool zAnimationPlayer::GetChannelValue(i32, f32&) {
    return false;
}

bool zAnimationPlayer::SetChannelValue(i32, f32) {
    return false;
}

void zAnimationPlayer::GetRotation(zQuaternion& out) {
    out = zQuaternion();
}

bool zAnimationPlayer::SetRotation(const zQuaternion&) {
    return false;
}

bool zAnimationPlayer::AddMotion(std::unique_ptr<zMotion> motion) {
    if (!motion) return false;
    try {
        // The only allocation that can throw happens while the unique_ptr still owns the motion,
        // so a failure frees it; after reserve, push_back fits without reallocating.
        m_motions.reserve(m_motions.size() + 1);
        m_motions.push_back(zSharedPtr<zMotion>(motion.release()));
    } catch (const std::bad_alloc&) {
        GetLog() << "[!] Could not add motion to the animation player.\n";
        return false;
    }
    return true;
}

zSharedPtr<zMotion> zAnimationPlayer::RemoveMotion(const zMotion* motion) {
    for (auto it = m_motions.begin(); it != m_motions.end(); ++it) {
        if (it->Get() != motion) continue;
        // Copied before the erase, so the motion outlives its slot; later slots shift down by one,
        // changing the indices GetMotion uses.
        zSharedPtr<zMotion> removed = *it;
        m_motions.erase(it);
        return removed;
    }
    return zSharedPtr<zMotion>();
}

zMotion* zAnimationPlayer::FindMotion(const char* name) const {
    if (!name) return nullptr;
    for (const auto& motion : m_motions)
        if (motion->GetName() == name) return motion.Get();
    return nullptr;
}

zSharedPtr<zAnimationSource> zAnimationPlayer::SetMotion(const zMotion* motion,
                                                         zAnimationSourceList* ownerList, f32 fadeTime,
                                                         bool keepOthers, f32 weight) {
    zSharedPtr<zAnimationSource> source(new (std::nothrow) zMotionAnimationSource(motion));
    if (!source) {
        GetLog() << "[!] Could not allocate animation source.\n";
        return zSharedPtr<zAnimationSource>();
    }
    // Registered here rather than by the new source itself, so that a failed
    // registration cannot drop the last reference inside its constructor.
    if (ownerList) ownerList->Add(source, true, false);
    if (!AddSource(source, fadeTime, keepOthers, weight)) return zSharedPtr<zAnimationSource>();
    return source;
}

bool zAnimationPlayer::AddSource(const zSharedPtr<zAnimationSource>& source, f32 fadeTime, bool keepOthers,
                                 f32 weight) {
    if (!source) return false;
    // The others are faded before the new source joins, so the new one is not faded out with them.
    if (!keepOthers) FadeOutAll(fadeTime);
    // A new source's weight starts at 0, so this fades it in; with fadeTime 0.5 and weight 1, the
    // old sources fall at their own rates while the new one rises at 2 per second.
    source->SetWeight(weight > 0.0f ? weight : 0.0f, fadeTime);
    if (!m_sources.Add(source)) return false;
    OnSourceAdded();
    return true;
}

void zAnimationPlayer::FadeOutAll(f32 fadeTime) {
    for (auto* node = m_sources.GetHead(); node; node = node->next)
        node->value->FadeOut(fadeTime);
}

zAnimationSource* zAnimationPlayer::GetSource(u32 index) const {
    auto* node = m_sources.GetNodeAt(index);
    return node ? node->value.Get() : nullptr;
}

bool zAnimationPlayer::IsDone() const {
    for (auto* node = m_sources.GetHead(); node; node = node->next)
        if (!node->value->IsDone()) return false;
    return true;
}

void zAnimationPlayer::Stop() {
    m_sources.Clear();
}

bool zAnimationPlayer::StopSource(u32 index) {
    auto* node = m_sources.GetNodeAt(index);
    if (!node) return false;
    // Deleting the node drops only the list's reference; a script list holding the source keeps it
    // alive.
    delete m_sources.RemoveNode(node);
    return true;
}

zSharedPtr<zAnimationSource> zAnimationPlayer::SetSlotMotion(u32 slot, const zMotion* motion, f32 clock,
                                                             f32 fadeTime, f32 weight, f32 clockScale) {
    zSharedPtr<zAnimationSource> source(new (std::nothrow) zMotionAnimationSource(motion));
    if (!source) {
        GetLog() << "[!] Could not allocate animation source.\n";
        return zSharedPtr<zAnimationSource>();
    }
    source->SetClock(clock);
    source->SetClockScale(clockScale);
    source->SetWeight(weight > 0.0f ? weight : 0.0f, fadeTime);
    if (auto* node = m_sources.GetNodeAt(slot)) {
        // The replaced source is dropped at once without fading out, and OnSourceAdded is not
        // called because the count is unchanged.
        node->value = source;
        return source;
    }
    if (!m_sources.Add(source)) return zSharedPtr<zAnimationSource>();
    OnSourceAdded();
    return source;
}

void zAnimationPlayer::UpdateAnimation(f32 dt) {
    // Without a source nothing is evaluated or applied.
    if (!m_sources.GetHead() || m_paused) return;
    // Each source then scales this again by its own clock scale.
    dt *= m_clockScale;
    f32 channelWeights[ChannelWeightCount] = {};
    // Points at this stack array and must be cleared before returning, which is why there is a
    // single exit after the early one.
    m_channelWeights = channelWeights;

    for (auto* node = m_sources.GetHead(); node;) {
        // Saved first because the node may be deleted below.
        auto* next = node->next;
        zAnimationSource* source = node->value.Get();
        source->Update(dt);
        // The exact-zero test relies on the clamp in StepWeightAndClock.
        if (source->IsFadingOut() && source->GetWeight() == 0.0f) delete m_sources.RemoveNode(node);
        node = next;
    }

    zQuaternion record;
    // record starts as the owner's rotation, but absolute sources overwrite it, so a relative
    // source builds on the rotation of the source before it.
    GetRotation(record);
    zQuaternion blended;
    f32 accumulated = 0.0f;
    for (auto* node = m_sources.GetHead(); node; node = node->next) {
        zAnimationSource* source = node->value.Get();
        const f32 weight = source->GetWeight();
        if (weight < RotationWeightThreshold || !source->EvaluateRotation(record)) continue;
        if (accumulated <= RotationWeightThreshold) {
            blended = record;
        } else {
            // The factor is the share of the weight already blended: with 3 accumulated and a new
            // weight of 1 it is 0.75.
            blended = zQuaternion::Slerp(accumulated / (accumulated + weight), record, blended);
        }
        accumulated += weight;
    }
    // The owner keeps its rotation when no source contributed one.
    if (accumulated > 0.0f) SetRotation(blended);

    for (auto* node = m_sources.GetHead(); node; node = node->next)
        if (node->value->GetWeight() != 0.0f) node->value->Apply(*this);

    // From here on, Apply calls made outside an update find no table and blend nothing.
    m_channelWeights = nullptr;
}

bool zAnimationPlayer::ParseTag(const zMetaTag* tag) {
    // Flag children are accepted silently and unknown ones are logged and skipped; the result is
    // true whenever the root name matches, even if some motions failed.
    if (!tag || tag->GetName() != "MotionPlayer") {
        GetLog() << "[!] Could not parse motion player. Root tag id is incorrect ("
                 << (tag ? tag->GetName().CStr() : "") << ").\n";
        return false;
    }
    zLinkedListIterator iterator;
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        if (child->GetName() == "Motions") {
            zLinkedListIterator motionIterator;
            while (const zMetaTag* entry = child->GetNextChild(motionIterator)) {
                if (entry->GetName() != "Motion") {
                    GetLog() << "[*] Unknown tag '" << entry->GetName() << "' in <Motions>.\n";
                    continue;
                }
                std::unique_ptr<zMotion> motion;
                {
                    // The scoped category covers only the motion's allocation, not its parsing.
                    zScopedAllocCategory category(AllocCategoryScene);
                    motion.reset(new (std::nothrow) zMotion("NewMotion"));
                }
                if (!motion) {
                    GetLog() << "[!] Could not allocate motion.\n";
                    continue;
                }
                // A motion that reads only in part is still kept, as far as it was read.
                motion->ParseTag(entry);
                // A failure is logged inside AddMotion, which frees the motion, so parsing goes
                // on.
                AddMotion(std::move(motion));
            }
        } else if (child->GetName() != "Flag") {
            GetLog() << "[*] Unknown tag '" << child->GetName() << "' in <MotionPlayer>.\n";
        }
    }
    return true;
}

zMetaTag* zAnimationPlayer::SerializeTag() const {
    if (m_motions.empty()) return nullptr;
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("MotionPlayer"));
    zMetaTag* motions = root ? new (std::nothrow) zMetaTag("Motions") : nullptr;
    // On failure, root's unique_ptr frees the root and the unattached Motions tag is deleted by
    // hand.
    if (!motions || !root->AddChild(motions)) {
        delete motions;
        GetLog() << "[!] Could not create managed root tag to serialize.\n";
        return nullptr;
    }
    for (const auto& motion : m_motions) {
        zMetaTag* written = motion->SerializeTag();
        // A motion that writes nothing or cannot be attached is left out, so the Motions tag may
        // end up with fewer children than m_motions.
        if (written && !motions->AddChild(written)) delete written;
    }
    // The caller receives the whole tree.
    return root.release();
}
