/*
 * Checks a manager that steps its registered tasks on each update and drops those that report they
 * are finished. The thread of the first update becomes the owner. Tasks added or removed from
 * other threads are held back until the next update, which is why most tests call update() once
 * before anything else. CountingTask records how often it was stepped, and its hook changes the
 * manager's list in the middle of a pass. A task's manager pointer tells whether it is registered,
 * and it has to be cleared when the task finishes, is removed or loses its manager.
 */
#include "engine/animation/tween_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A task that counts its steps and runs a hook inside each, as a tween's callbacks would.
class CountingTask : public tq::TweenTaskBase {
public:
    // The manager holds a plain pointer, so a task that dies while registered must take itself out
    // first. After finishing, or after the manager's own end, the pointer is null and there is
    // nothing to call.
    ~CountingTask() override {
        if (manager)
            manager->remove(this);
    }
    bool update() override {
        ++steps;
        if (hook)
            hook();
        // Read after the hook has run. Returning true asks the manager to drop the task, even if
        // the hook has already removed it.
        return finishes;
    }
    void setManager(tq::TweenManager* m) override { manager = m; }
    void clearManager() override { manager = nullptr; }
    tq::TweenManager* getManager() const override { return manager; }

    int steps = 0;
    bool finishes = false;
    std::function<void()> hook;

private:
    tq::TweenManager* manager = nullptr;
};

// Waits for the thread to end, so the work comes from a thread that is not the owner but still
// happens at a fixed point in the test.
void onOtherThread(const std::function<void()>& work) { std::thread(work).join(); }

class TweenManagerTest : public testing::Test {
protected:
    // The first update makes this thread the owner thread.
    void SetUp() override { manager.update(); }

    tq::TweenManager manager;
};

TEST_F(TweenManagerTest, AddOnOwnerThreadIsSteppedEveryUpdate) {
    CountingTask task;
    manager.add(&task);
    EXPECT_EQ(task.getManager(), &manager);
    manager.update();
    manager.update();
    EXPECT_EQ(task.steps, 2);
}

TEST_F(TweenManagerTest, AddingTwiceStepsTwiceAndOneRemoveTakesBoth) {
    CountingTask task;
    manager.add(&task);
    manager.add(&task);
    manager.update();
    EXPECT_EQ(task.steps, 2);
    // The list keeps both entries of a task added twice, but one removal must clear them all, as
    // the task has only one manager pointer.
    manager.remove(&task);
    EXPECT_EQ(task.getManager(), nullptr);
    manager.update();
    EXPECT_EQ(task.steps, 2);
}

TEST_F(TweenManagerTest, FinishedTaskIsDroppedWithNullManager) {
    CountingTask done, running;
    done.finishes = true;
    manager.add(&done);
    manager.add(&running);
    manager.update();
    // The second update shows that the finished task is not stepped again while the other goes on.
    manager.update();
    EXPECT_EQ(done.steps, 1);
    EXPECT_EQ(done.getManager(), nullptr);
    EXPECT_EQ(running.steps, 2);
    EXPECT_EQ(running.getManager(), &manager);
}

TEST_F(TweenManagerTest, DestroyedTaskLeavesTheManager) {
    CountingTask kept;
    auto doomed = std::make_unique<CountingTask>();
    manager.add(doomed.get());
    manager.add(&kept);
    // Runs the task's destructor, which removes it from the manager. The update that follows would
    // otherwise step freed memory.
    doomed.reset();
    manager.update();
    EXPECT_EQ(kept.steps, 1);
}

// A task that takes itself out from its own callback: the task moved into its slot is still
// stepped in the same pass, whether the removed task reported finished or not.
TEST_F(TweenManagerTest, CallbackRemovingTheSteppedTaskSkipsNoOther) {
    for (const bool finishes : {false, true}) {
        // Declared before the tasks, so they are destroyed first and their destructors reach a
        // manager that still exists.
        tq::TweenManager local;
        local.update();
        CountingTask first, second, third;
        first.finishes = finishes;
        // Another task takes the freed slot while the pass is standing on it, so the pass must
        // look at that slot again. When the removed task also reports finished, the manager must
        // not drop the newcomer in its place.
        first.hook = [&] { local.remove(&first); };
        for (CountingTask* task : {&first, &second, &third})
            local.add(task);
        local.update();
        EXPECT_EQ(first.steps, 1);
        EXPECT_EQ(second.steps, 1) << "finishes " << finishes;
        EXPECT_EQ(third.steps, 1) << "finishes " << finishes;
        EXPECT_EQ(second.getManager(), &local);
        EXPECT_EQ(third.getManager(), &local);
    }
}

TEST_F(TweenManagerTest, TaskAddedByACallbackIsSteppedInTheSamePass) {
    CountingTask finishing, started;
    finishing.finishes = true;
    // The list grows during the pass, so the pass has to go by its current length and not the
    // length it had at the start.
    finishing.hook = [&] { manager.add(&started); };
    manager.add(&finishing);
    manager.update();
    EXPECT_EQ(started.steps, 1);
}

// A task that re-registers itself from its callback stays registered and is stepped again at its
// new place; the task that moved into its old slot is not skipped.
TEST_F(TweenManagerTest, CallbackRestartingItsTaskKeepsIt) {
    CountingTask restarting, other;
    // Limits the restart to one. A task added during a pass is stepped in that same pass, so
    // restarting every time would keep the update from ending.
    bool restarted = false;
    restarting.hook = [&] {
        if (restarted)
            return;
        restarted = true;
        manager.remove(&restarting);
        manager.add(&restarting);
    };
    manager.add(&restarting);
    manager.add(&other);
    manager.update();
    // One step at the old place and one at the new, both within a single update.
    EXPECT_EQ(restarting.steps, 2);
    EXPECT_EQ(other.steps, 1);
    manager.update();
    EXPECT_EQ(restarting.steps, 3);
    EXPECT_EQ(restarting.getManager(), &manager);
}

TEST(TweenManagerDestructionTest, ClearsTheManagerOfRegisteredTasks) {
    // Outlives the manager on purpose. With a pointer left uncleared, the task's destructor would
    // call into a destroyed manager.
    CountingTask task;
    {
        tq::TweenManager manager;
        manager.update();
        manager.add(&task);
    }
    EXPECT_EQ(task.getManager(), nullptr);
}

TEST(TweenManagerThreadsTest, AdditionsBeforeTheFirstUpdateAreSteppedInIt) {
    tq::TweenManager manager;
    CountingTask ownThread, worker;
    // There is no owner thread yet, so additions from either thread have to wait for the first
    // update and be stepped in it.
    manager.add(&ownThread);
    onOtherThread([&] { manager.add(&worker); });
    // A task counts as registered from the moment it is added, even while the addition is still
    // pending.
    EXPECT_EQ(worker.getManager(), &manager);
    manager.update();
    EXPECT_EQ(ownThread.steps, 1);
    EXPECT_EQ(worker.steps, 1);
}

TEST(TweenManagerThreadsTest, AdditionsFromAnotherThreadWaitForTheNextUpdate) {
    tq::TweenManager manager;
    manager.update();
    CountingTask task;
    std::thread worker([&] { manager.add(&task); });
    worker.join();
    EXPECT_EQ(task.steps, 0);
    manager.update();
    EXPECT_EQ(task.steps, 1);
}

TEST(TweenManagerThreadsTest, PendingChangesApplyRemovalsBeforeAdditions) {
    tq::TweenManager manager;
    manager.update();
    CountingTask addedThenRemoved, removedThenAdded;
    manager.add(&removedThenAdded);
    // Both tasks end up with one pending removal and one pending addition. Removals go first, so
    // the task added last stays. For the other, the removal must also cancel the addition still
    // waiting, or it would be stepped after all.
    onOtherThread([&] {
        manager.add(&addedThenRemoved);
        manager.remove(&addedThenRemoved);
        manager.remove(&removedThenAdded);
        manager.add(&removedThenAdded);
    });
    manager.update();
    EXPECT_EQ(addedThenRemoved.steps, 0);
    EXPECT_EQ(addedThenRemoved.getManager(), nullptr);
    EXPECT_EQ(removedThenAdded.steps, 1);
    EXPECT_EQ(removedThenAdded.getManager(), &manager);
}

TEST(TweenManagerThreadsTest, OwnerThreadRulesAcrossThreads) {
    // A task another thread added and the owner thread then destroys is never stepped.
    {
        tq::TweenManager manager;
        manager.update();
        auto task = std::make_unique<CountingTask>();
        CountingTask* raw = task.get();
        onOtherThread([&] { manager.add(raw); });
        // The destructor runs on the owner thread while the addition is still pending, so the
        // removal has to reach the pending additions as well as the list.
        task.reset();
        manager.update();
    }
    // A removal another thread asked for does not undo a later add on the owner thread.
    {
        tq::TweenManager manager;
        manager.update();
        CountingTask task;
        manager.add(&task);
        onOtherThread([&] { manager.remove(&task); });
        manager.add(&task);
        manager.update();
        // Exactly one step: the older registration is gone and the newer one kept. Two steps would
        // mean that both survived.
        EXPECT_EQ(task.steps, 1);
        EXPECT_EQ(task.getManager(), &manager);
    }
    // A removal from another thread takes effect before the next step.
    {
        tq::TweenManager manager;
        manager.update();
        CountingTask task;
        manager.add(&task);
        onOtherThread([&] { manager.remove(&task); });
        manager.update();
        EXPECT_EQ(task.steps, 0);
    }
}

TEST(TweenManagerThreadsTest, DestructionClearsPendingTasksToo) {
    CountingTask task;
    {
        tq::TweenManager manager;
        manager.update();
        // No update follows, so the task is still waiting when the manager is destroyed and must
        // have its pointer cleared there too.
        onOtherThread([&] { manager.add(&task); });
    }
    EXPECT_EQ(task.getManager(), nullptr);
}

// Workers register and remove their own tasks while the owner thread keeps stepping.
TEST(TweenManagerThreadsTest, ConcurrentRegistrationsWhileStepping) {
    constexpr int kWorkers = 4;
    constexpr int kTasksPerWorker = 200;
    tq::TweenManager manager;
    manager.update();
    // Brought to full size before the workers start, because the manager keeps pointers to the
    // tasks and later growth would move them.
    std::vector<std::vector<CountingTask>> tasks(kWorkers);
    for (auto& list : tasks)
        list.resize(kTasksPerWorker);
    std::atomic<int> workersDone{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value, since the loop changes its variable while the
        // threads are running.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kTasksPerWorker; ++i) {
                manager.add(&tasks[w][i]);
                // Odd tasks are removed right after being added and even ones stay, so each worker
                // leaves 100 of its 200 registered.
                if (i % 2)
                    manager.remove(&tasks[w][i]);
            }
            ++workersDone;
        });
    }
    while (workersDone.load() < kWorkers)
        manager.update();
    for (std::thread& worker : workers)
        worker.join();
    // Takes in whatever was added after the last update of the loop above, so every task left
    // registered has been stepped at least once. The exact number depends on timing.
    manager.update();
    for (auto& list : tasks) {
        for (int i = 0; i < kTasksPerWorker; ++i) {
            const tq::TweenManager* expected = i % 2 ? nullptr : &manager;
            EXPECT_EQ(list[i].getManager(), expected);
            if (i % 2 == 0) {
                EXPECT_GE(list[i].steps, 1);
            }
        }
    }
}

} // namespace
