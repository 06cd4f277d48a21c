// The frame queue's rules, step by step, without a sensor or a thread: frames numbered from 1
// and fetched oldest first, releases only of a fetched frame with its own number, the oldest
// pending frame making way when every slot is held, a frame skipped (its number used up) when
// every slot is fetched, and what closing and re-opening a stream do.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FrameQueue.h"

namespace torvexa::simulator {
namespace {

// One operation and what the queue must answer, in a small notation:
//   "open L"       reset(L), answers ""
//   "close"        dropPending(), answers ""
//   "plan"         plan(): "plan N", or "skip N"
//   "publish N"    publish(N): "N in sK", "N in sK over M" (frame M dropped), or "N lost"
//   "make"         plan(), then publish() unless skipped, as a tick does
//   "fetch"        fetch(): "got N from sK", "got N from sK, empty", or "none"
//   "release K N"  release(K, N): "ok" or "refused"
//   "slot K"       slot K, even past the limit, as below
// and the slots in use afterwards: "-" free, "P3" frame 3 pending, "F2" frame 2 fetched.
struct Step {
    const char* operation;
    const char* answer;
    const char* slots;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

std::string published(uint32_t frameNumber, const FrameQueue::Published& p) {
    std::ostringstream out;
    out << frameNumber;
    if (!p.ready) {
        out << " lost";
    } else {
        out << " in s" << p.slot;
        if (p.droppedFrame != 0) out << " over " << p.droppedFrame;
    }
    return out.str();
}

std::string slotOf(const FrameQueue& queue, uint32_t slot) {
    std::ostringstream out;
    switch (queue.state(slot)) {
        case FrameQueue::State::free:
            out << '-';
            break;
        case FrameQueue::State::pending:
            out << 'P' << queue.frameNumber(slot);
            break;
        case FrameQueue::State::fetched:
            out << 'F' << queue.frameNumber(slot);
            break;
    }
    return out.str();
}

std::string slotsOf(const FrameQueue& queue) {
    std::string slots;
    for (uint32_t slot = 0; slot < queue.frameLimit(); ++slot) {
        if (slot != 0) slots += ' ';
        slots += slotOf(queue, slot);
    }
    return slots;
}

std::string perform(FrameQueue& queue, const std::string& operation) {
    std::istringstream in(operation);
    std::string verb;
    in >> verb;
    std::ostringstream out;
    if (verb == "open") {
        uint32_t limit = 0;
        in >> limit;
        queue.reset(limit);
    } else if (verb == "close") {
        queue.dropPending();
    } else if (verb == "plan" || verb == "make") {
        const FrameQueue::Plan plan = queue.plan();
        if (plan.skipped) {
            out << "skip " << plan.frameNumber;
        } else if (verb == "plan") {
            out << "plan " << plan.frameNumber;
        } else {
            out << published(plan.frameNumber, queue.publish(plan.frameNumber));
        }
    } else if (verb == "publish") {
        uint32_t number = 0;
        in >> number;
        out << published(number, queue.publish(number));
    } else if (verb == "fetch") {
        const FrameQueue::Fetched fetched = queue.fetch();
        if (!fetched.fetched) {
            out << "none";
        } else {
            out << "got " << fetched.frameNumber << " from s" << fetched.slot;
            if (fetched.becameEmpty) out << ", empty";
        }
    } else if (verb == "release") {
        uint32_t slot = 0, number = 0;
        in >> slot >> number;
        out << (queue.release(slot, number) ? "ok" : "refused");
    } else if (verb == "slot") {
        uint32_t slot = 0;
        in >> slot;
        out << slotOf(queue, slot);
    } else {
        ADD_FAILURE() << "unknown operation " << operation;
    }
    return out.str();
}

const Case CASES[] = {
    {"frames count from 1 and are fetched oldest first",
     {
         {"open 2", "", "- -"},
         {"fetch", "none", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"make", "2 in s1", "P1 P2"},
         {"fetch", "got 1 from s0", "F1 P2"},
         {"fetch", "got 2 from s1, empty", "F1 F2"},
         {"fetch", "none", "F1 F2"},
         {"release 0 1", "ok", "- F2"},
         {"release 1 2", "ok", "- -"},
     }},
    {"only a fetched frame with its own number is released, once",
     {
         {"open 2", "", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"release 0 1", "refused", "P1 -"},  // pending, not held by the caller
         {"release 1 0", "refused", "P1 -"},  // free
         {"fetch", "got 1 from s0, empty", "F1 -"},
         {"release 0 2", "refused", "F1 -"},  // another frame's number
         {"release 2 1", "refused", "F1 -"},  // past the limit
         {"release 4 1", "refused", "F1 -"},  // past every queue's slots
         {"release 4294967295 1", "refused", "F1 -"},
         {"release 0 1", "ok", "- -"},
         {"release 0 1", "refused", "- -"},  // released already
     }},
    {"a stale copy does not release the newer frame of its slot",
     {
         {"open 1", "", "-"},
         {"make", "1 in s0", "P1"},
         {"fetch", "got 1 from s0, empty", "F1"},
         {"release 0 1", "ok", "-"},
         {"make", "2 in s0", "P2"},
         {"fetch", "got 2 from s0, empty", "F2"},
         {"release 0 1", "refused", "F2"},
         {"release 0 2", "ok", "-"},
     }},
    {"every slot held and one pending: the oldest pending frame makes way",
     {
         {"open 2", "", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"make", "2 in s1", "P1 P2"},
         {"make", "3 in s0 over 1", "P3 P2"},
         {"fetch", "got 2 from s1", "P3 F2"},
         {"make", "4 in s0 over 3", "P4 F2"},
         {"fetch", "got 4 from s0, empty", "F4 F2"},
     }},
    {"the oldest pending frame is the first made, whatever its slot",
     {
         {"open 3", "", "- - -"},
         {"make", "1 in s0", "P1 - -"},
         {"make", "2 in s1", "P1 P2 -"},
         {"make", "3 in s2", "P1 P2 P3"},
         {"fetch", "got 1 from s0", "F1 P2 P3"},
         {"make", "4 in s1 over 2", "F1 P4 P3"},
         {"make", "5 in s2 over 3", "F1 P4 P5"},
         {"make", "6 in s1 over 4", "F1 P6 P5"},
         {"fetch", "got 5 from s2", "F1 P6 F5"},
         {"fetch", "got 6 from s1, empty", "F1 F6 F5"},
     }},
    {"every slot fetched: the frame is skipped and its number used up",
     {
         {"open 2", "", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"make", "2 in s1", "P1 P2"},
         {"fetch", "got 1 from s0", "F1 P2"},
         {"fetch", "got 2 from s1, empty", "F1 F2"},
         {"make", "skip 3", "F1 F2"},
         {"plan", "skip 4", "F1 F2"},
         {"release 0 1", "ok", "- F2"},
         {"make", "5 in s0", "P5 F2"},
     }},
    {"limit 1: each new frame replaces the pending one",
     {
         {"open 1", "", "-"},
         {"make", "1 in s0", "P1"},
         {"make", "2 in s0 over 1", "P2"},
         {"make", "3 in s0 over 2", "P3"},
         {"fetch", "got 3 from s0, empty", "F3"},
         {"make", "skip 4", "F3"},
     }},
    {"limit 3: the newest three are kept",
     {
         {"open 3", "", "- - -"},
         {"make", "1 in s0", "P1 - -"},
         {"make", "2 in s1", "P1 P2 -"},
         {"make", "3 in s2", "P1 P2 P3"},
         {"make", "4 in s0 over 1", "P4 P2 P3"},
         {"make", "5 in s1 over 2", "P4 P5 P3"},
         {"fetch", "got 3 from s2", "P4 P5 F3"},
         {"fetch", "got 4 from s0", "F4 P5 F3"},
         {"fetch", "got 5 from s1, empty", "F4 F5 F3"},
         {"make", "skip 6", "F4 F5 F3"},
     }},
    {"limit 4: the newest four are kept",
     {
         {"open 4", "", "- - - -"},
         {"make", "1 in s0", "P1 - - -"},
         {"make", "2 in s1", "P1 P2 - -"},
         {"make", "3 in s2", "P1 P2 P3 -"},
         {"make", "4 in s3", "P1 P2 P3 P4"},
         {"make", "5 in s0 over 1", "P5 P2 P3 P4"},
         {"fetch", "got 2 from s1", "P5 F2 P3 P4"},
         {"fetch", "got 3 from s2", "P5 F2 F3 P4"},
         {"fetch", "got 4 from s3", "P5 F2 F3 F4"},
         {"make", "6 in s0 over 5", "P6 F2 F3 F4"},
         {"fetch", "got 6 from s0, empty", "F6 F2 F3 F4"},
         {"make", "skip 7", "F6 F2 F3 F4"},
         {"release 2 3", "ok", "F6 F2 - F4"},
         {"make", "8 in s2", "F6 F2 P8 F4"},
     }},
    {"planned, then everything fetched before it is published: the frame is lost",
     {
         {"open 1", "", "-"},
         {"make", "1 in s0", "P1"},
         {"plan", "plan 2", "P1"},
         {"fetch", "got 1 from s0, empty", "F1"},
         {"publish 2", "2 lost", "F1"},
         {"release 0 1", "ok", "-"},
         {"make", "3 in s0", "P3"},
     }},
    {"closing drops the pending frames and keeps the fetched ones",
     {
         {"open 2", "", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"make", "2 in s1", "P1 P2"},
         {"fetch", "got 1 from s0", "F1 P2"},
         {"close", "", "F1 -"},
         {"fetch", "none", "F1 -"},
     }},
    {"re-opening frees every slot and numbers from 1 again",
     {
         {"open 4", "", "- - - -"},
         {"make", "1 in s0", "P1 - - -"},
         {"make", "2 in s1", "P1 P2 - -"},
         {"make", "3 in s2", "P1 P2 P3 -"},
         {"make", "4 in s3", "P1 P2 P3 P4"},
         {"fetch", "got 1 from s0", "F1 P2 P3 P4"},
         {"fetch", "got 2 from s1", "F1 F2 P3 P4"},
         {"fetch", "got 3 from s2", "F1 F2 F3 P4"},
         {"fetch", "got 4 from s3, empty", "F1 F2 F3 F4"},
         {"close", "", "F1 F2 F3 F4"},
         {"open 2", "", "- -"},
         {"slot 2", "-", "- -"},  // no frame of the stream before stays held
         {"slot 3", "-", "- -"},
         {"release 0 1", "refused", "- -"},
         {"release 3 4", "refused", "- -"},
         {"make", "1 in s0", "P1 -"},
         {"make", "2 in s1", "P1 P2"},
         {"make", "3 in s0 over 1", "P3 P2"},  // slots past the limit stay unused
     }},
};

TEST(FrameQueue, FollowsTheRuntimesRulesStepByStep) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        FrameQueue queue;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(::testing::Message() << "step " << i + 1 << ": " << step.operation);
            EXPECT_EQ(step.answer, perform(queue, step.operation));
            EXPECT_EQ(step.slots, slotsOf(queue));
            // What the sensor decides from: an event set exactly while a frame is pending,
            // and room for a frame made as fast as possible exactly while a slot is free.
            const std::string slots = step.slots;
            EXPECT_EQ(slots.find('P') != std::string::npos, queue.hasPending());
            EXPECT_EQ(slots.find('-') != std::string::npos, queue.hasRoom());
        }
    }
}

TEST(FrameQueue, ANewQueueHoldsNothingAndHasNoRoom) {
    FrameQueue queue;
    EXPECT_EQ(0u, queue.frameLimit());
    EXPECT_FALSE(queue.hasPending());
    EXPECT_FALSE(queue.hasRoom());
    EXPECT_FALSE(queue.fetch().fetched);
    EXPECT_FALSE(queue.release(0, 0));
}

}  // namespace
}  // namespace torvexa::simulator
