// The scene's item lists: the orders their walks show (update, deletion,
// light sort) survive links and unlinks, and the lists' upkeep costs the same
// per item in a large scene as in a small one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/work_count.h"
#include "scene/group.h"
#include "scene/managed_object.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Writes its name to a shared trace on each update and on destruction.
class TracingItem : public TestItem {
  public:
    TracingItem(zScene* scene, std::string* trace, u32 kind = ManagedKindObject)
        : TestItem(scene, kind), m_trace(trace) {}
    ~TracingItem() override {
        *m_trace += "~";
        *m_trace += GetName().CStr();
    }
    void Update() override { *m_trace += GetName().CStr(); }

  private:
    std::string* m_trace;
};

class SceneListTest : public SceneFixture {
  public:
    TracingItem* AddTraced(const char* name, u32 kind = ManagedKindObject) {
        return scene->AddItem(name, "[!] test item\n",
                              [&] { return new TracingItem(scene.Get(), &trace, kind); });
    }
    static std::string Names(const zList<zMItem*>& list) {
        std::string names;
        for (auto* node = list.GetHead(); node; node = node->next)
            names += node->value->GetName().CStr();
        return names;
    }
    std::string trace;
};

TEST_F(SceneListTest, UpdateFollowsTheActiveListAcrossDeactivationAndReactivation) {
    TracingItem* a = AddTraced("a");
    TracingItem* b = AddTraced("b");
    AddTraced("c");
    scene->Update(UpdateAll);
    EXPECT_EQ(trace, "abc");
    // A reactivated item goes back at the end of the active list.
    a->Activate(false, false);
    scene->Update(UpdateAll);
    a->Activate(true, false);
    trace.clear();
    scene->Update(UpdateAll);
    EXPECT_EQ(trace, "bca");
    // Queued on and off before the update: nothing moves.
    b->Activate(false, false);
    b->Activate(true, false);
    trace.clear();
    scene->Update(UpdateAll);
    EXPECT_EQ(trace, "bca");
    EXPECT_EQ(Names(scene->GetActiveItems()), "bca");
    EXPECT_EQ(Names(scene->GetAllItems()), "abc");
}

TEST_F(SceneListTest, TheDeletionQueueFlushesInQueueOrderAndEachHolderForgetsInListOrder) {
    TestItem* holder = Add("holder");
    TracingItem* a = AddTraced("a");
    TracingItem* b = AddTraced("b");
    TracingItem* c = AddTraced("c");
    AddTraced("d");
    EXPECT_TRUE(scene->QueueForDeletion(c));
    EXPECT_TRUE(scene->QueueForDeletion(a));
    EXPECT_TRUE(scene->QueueForDeletion(c));
    EXPECT_TRUE(scene->QueueForDeletion(b));
    EXPECT_EQ(Names(scene->GetDeletionQueue()), "cab");
    scene->Update(UpdateItems);
    EXPECT_EQ(trace, "~c~a~bd");
    EXPECT_EQ(holder->forgotten, (std::vector<zMItem*>{c, c, a, a, b, b}));
    EXPECT_EQ(Names(scene->GetAllItems()), "holderd");
    EXPECT_EQ(Names(scene->GetKindList(ManagedKindObject)), "holderd");
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 0u);
}

TEST_F(SceneListTest, SortedLightsLeaveTheirListOneByOne) {
    // Deleting each light after the sort moved it: the list keeps the others
    // in their sorted order.
    const char* names[] = {"a", "b", "c", "d", "e"};
    const f32 keys[] = {3.0f, 1.0f, 2.0f, 0.5f, 2.0f};
    std::vector<TracingItem*> lights;
    for (int i = 0; i < 5; ++i) {
        lights.push_back(AddTraced(names[i], ManagedKindLight));
        lights.back()->key = keys[i];
    }
    scene->SortLightsByKey();
    EXPECT_EQ(Names(scene->GetKindList(ManagedKindLight)), "dbcea");
    const char* expected[] = {"dbce", "dce", "de", "e", ""};
    for (int i = 0; i < 5; ++i) {
        delete lights[static_cast<size_t>(i)];
        EXPECT_EQ(Names(scene->GetKindList(ManagedKindLight)), expected[i]);
    }
    EXPECT_EQ(scene->GetAllItems().GetCount(), 0u);
}

TEST_F(SceneListTest, AnItemDeletedWhileQueuedLeavesEveryQueue) {
    TracingItem* a = AddTraced("a");
    TracingItem* b = AddTraced("b");
    a->Activate(false, false);
    b->Activate(false, false);
    b->Activate(true, false);
    scene->QueueForDeletion(a);
    scene->QueueForDeletion(b);
    delete a;
    EXPECT_EQ(Names(scene->GetDeletionQueue()), "b");
    EXPECT_EQ(scene->GetDeactivationQueue().GetCount(), 0u);
    scene->DeleteContent(false);
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 0u);
    EXPECT_EQ(trace, "~a~b");
    // The lists are usable again after the content went.
    TracingItem* c = AddTraced("c");
    scene->QueueForDeletion(c);
    scene->Update(UpdateAll);
    EXPECT_EQ(trace, "~a~b~c");
}

TEST_F(SceneListTest, UidLookupsFollowEveryChangeAndGiveTheFirstHolder) {
    TestItem* a = Add("a");
    TestItem* b = Add("b");
    TestItem* c = Add("c");
    EXPECT_EQ(scene->GetManagedItemByUid(1), b);
    // Two items holding one uid: the earlier in the list wins.
    c->SetUid(1);
    EXPECT_EQ(scene->GetManagedItemByUid(1), b);
    EXPECT_EQ(scene->GetManagedItemByUid(2), nullptr);
    a->SetUid(1);
    EXPECT_EQ(scene->GetManagedItemByUid(1), a);
    delete a;
    EXPECT_EQ(scene->GetManagedItemByUid(1), b);
    delete b;
    EXPECT_EQ(scene->GetManagedItemByUid(1), c);
    c->SetUid(40);
    log.Reset();
    EXPECT_EQ(scene->GetManagedItemByUid(1), nullptr);
    EXPECT_EQ(log.Text(), "[*] No managed item with UID (1).\n");
    EXPECT_EQ(scene->GetManagedItemByUid(40), c);
    scene->DeleteContent(false);
    EXPECT_EQ(scene->GetManagedItemByUid(40), nullptr);
    // Many uids that share their low bits all resolve.
    std::vector<TestItem*> items;
    for (i32 i = 0; i < 64; ++i) {
        items.push_back(Add("x"));
        items.back()->SetUid(i * 1024);
    }
    for (i32 i = 0; i < 64; ++i)
        EXPECT_EQ(scene->GetManagedItemByUid(i * 1024), items[static_cast<size_t>(i)]);
}

// The scene's work in one phase: the items its walks, ordered inserts, sorts
// and uid probes visit, and the list nodes its searches visit.
template <typename Phase> u64 Work(Phase phase) {
    const auto counted = [] { return GetWorkCount(WorkSceneSearch) + GetWorkCount(WorkListSearch); };
    const u64 before = counted();
    phase();
    return counted() - before;
}

struct Phases {
    const char* name;
    u64 work[2];
};

// Every phase over count objects, all of them members of one group, half of
// them deleted through the queue (each leaves the group as it goes); the
// work of each goes to phases[...].work[size].
void CountPhases(zScene& scene, u32 count, Phases* phases, int size) {
    std::vector<zMObject*> objects(count);
    zGroup* group = scene.AddGroup("members");
    int phase = 0;
    const auto measure = [&](auto work) { phases[phase++].work[size] = Work(work); };
    measure([&] {
        for (u32 i = 0; i < count; ++i) {
            objects[i] = scene.AddObject("o", nullptr);
            group->AddItem(objects[i], false);
        }
    });
    measure([&] { scene.Update(UpdateAll); });
    // Settled and quiet, then moved and woken last first: each goes back into
    // the moved and busy lists ahead of the others.
    scene.Update(UpdateAll);
    measure([&] {
        for (u32 i = count; i-- > 0;) {
            objects[i]->zItem::SetPosition(zVector(1.0f, 0.0f, 0.0f, 1.0f));
            objects[i]->SetBehaviour(objects[i]->GetBehaviour());
        }
        scene.Update(UpdateAll);
    });
    measure([&] {
        for (u32 i = 0; i < count; ++i)
            EXPECT_EQ(scene.GetManagedItemByUid(objects[i]->GetUid()), objects[i]);
    });
    measure([&] {
        for (u32 i = 0; i < count; i += 2)
            scene.QueueForDeletion(objects[i]);
    });
    measure([&] { scene.FlushDeletionQueue(); });
    measure([&] { scene.DeleteContent(false); });
}

TEST_F(SceneListTest, EveryPhaseCostsTheSamePerObjectInALargeScene) {
    constexpr u32 Small = 1000;
    constexpr u32 Large = 32000;
    Phases phases[] = {{"add", {}},   {"update", {}}, {"backwards", {}}, {"lookup", {}},
                       {"queue", {}}, {"flush", {}},  {"delete all", {}}};
    CountPhases(*scene, Small, phases, 0);
    CountPhases(*scene, Large, phases, 1);
    // Linear upkeep costs the same per object at both sizes (a sort's log
    // factor is 1.5 from one to the other); a search per item costs 32 times.
    for (const Phases& phase : phases) {
        const double small = static_cast<double>(phase.work[0]) / Small;
        const double large = static_cast<double>(phase.work[1]) / Large;
        EXPECT_LE(large, 2.0 * small + 1.0) << phase.name << ": " << small << " per object of " << Small;
    }
    // The walks are counted: an update visits every object.
    EXPECT_GE(phases[1].work[0], Small);
}

} // namespace
