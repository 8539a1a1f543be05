// "PF Iterate8 Suite": bands on the host's worker pool.
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace lumora::host;

namespace {

// The suite is looked up by name and version in the host's table and used without a null check, so
// these tests rely on the host publishing version 1.
const PF_Iterate8Suite1* iterateSuite(Host& host) {
    return static_cast<const PF_Iterate8Suite1*>(
        host.probes().findSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1));
}

// Every band arrives, then waits (bounded) for all the others: only bands that
// run at the same time can all pass.
struct Gathering {
    // The bands that have arrived wait on this pair. Each band that arrives wakes the others so
    // they can recheck the count.
    std::mutex m;
    std::condition_variable cv;
    int expected = 0;
    int arrived = 0;
    std::set<A_long> threads;
    std::set<A_long> indices;
    // Counts the bands whose total n differs from the number requested. It is atomic, but it is
    // only changed under the lock.
    std::atomic<int> badN{0};
};

// Records which worker and which band index ran. If fewer than expected bands run at once, a
// waiter times out after 20 seconds and its band returns PF_Err_INTERNAL_STRUCT_DAMAGED, which
// fails the whole call.
PF_Err gather(void* refcon, A_long thread, A_long i, A_long n) {
    auto* g = static_cast<Gathering*>(refcon);
    std::unique_lock lock(g->m);
    if (n != g->expected) ++g->badN;
    g->threads.insert(thread);
    g->indices.insert(i);
    ++g->arrived;
    g->cv.notify_all();
    // The notify comes before the wait so that the last band to arrive releases all the earlier
    // ones. Its own predicate is already true, so it does not wait at all.
    bool all = g->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g->arrived == g->expected; });
    return all ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

TEST(Iterate, AsManyBandsAsThreadsRunConcurrently) {
    Host host;
    host.setThreads(4);
    EXPECT_EQ(host.threads(), 4);
    Gathering g;
    g.expected = 4;
    ASSERT_EQ(iterateSuite(host)->iterate_generic(4, &g, gather), PF_Err_NONE);
    EXPECT_EQ(g.arrived, 4);
    EXPECT_EQ(g.badN, 0);
    EXPECT_EQ(g.indices, (std::set<A_long>{0, 1, 2, 3}));
    EXPECT_EQ(g.threads, (std::set<A_long>{0, 1, 2, 3}));
    ASSERT_EQ(host.probes().log().count("iterate_generic"), 1u);  // once per call, not per band
    // The logged arguments are the count asked for and the number of bands run: here 4 and 4.
    EXPECT_EQ(host.probes().log().calls().back().args, (std::vector<long long>{4, 4}));

    // The pool persists and is reused; a new thread count makes a new one.
    host.setThreads(3);
    Gathering g3;
    g3.expected = 3;
    ASSERT_EQ(iterateSuite(host)->iterate_generic(3, &g3, gather), PF_Err_NONE);
    EXPECT_EQ(g3.threads, (std::set<A_long>{0, 1, 2}));
    // A thread count of zero is refused.
    EXPECT_THROW(host.setThreads(0), HostError);
}

struct Counting {
    std::atomic<int> calls{0};
    std::atomic<long> sum{0};
};

// Only atomics are touched, so bands may run it in any order or at once. Summing the indices
// checks that each index from 0 to n-1 arrives exactly once.
PF_Err count(void* refcon, A_long, A_long i, A_long) {
    auto* c = static_cast<Counting*>(refcon);
    ++c->calls;
    c->sum += i;
    return PF_Err_NONE;
}

// Once per processor: four bands per thread, each index once, spread over the
// pool's threads; a single thread gets the whole world as one band.
TEST(Iterate, OncePerProcessorGivesFourBandsPerThread) {
    Host host;
    struct Case {
        int threads;
        A_long n;
    } const cases[] = {{1, 1}, {2, 8}, {3, 12}, {8, 32}};
    for (Case const& c : cases) {
        host.setThreads(c.threads);
        host.probes().log().clear();
        Counting k;
        ASSERT_EQ(iterateSuite(host)->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &k, count),
                  PF_Err_NONE);
        EXPECT_EQ(k.calls, c.n) << c.threads;
        // For 3 threads there are 12 bands, and the indices 0..11 sum to 12*11/2 = 66. Any band
        // missing or repeated would change either the call count or the sum.
        EXPECT_EQ(k.sum, static_cast<long>(c.n) * (c.n - 1) / 2) << c.threads;
        // The once-per-processor request is logged as -1, followed by the number of bands actually
        // run.
        EXPECT_EQ(host.probes().log().calls().back().args, (std::vector<long long>{-1, c.n})) << c.threads;
    }
}

TEST(Iterate, GivenCountsSpreadOverThePool) {
    Host host;
    host.setThreads(3);
    const PF_Iterate8Suite1* s = iterateSuite(host);
    struct Case {
        A_long iterations;
        int calls;
        long sum;
        PF_Err err;
    } cases[] = {{0, 0, 0, PF_Err_NONE},
                 {1, 1, 0, PF_Err_NONE},
                 {100, 100, 4950, PF_Err_NONE},
                 {-2, 0, 0, PF_Err_BAD_CALLBACK_PARAM}};
    for (const Case& c : cases) {
        Counting k;
        EXPECT_EQ(s->iterate_generic(c.iterations, &k, count), c.err) << c.iterations;
        EXPECT_EQ(k.calls, c.calls) << c.iterations;
        EXPECT_EQ(k.sum, c.sum) << c.iterations;
    }
    // A null callback is refused even when the count is valid.
    EXPECT_EQ(s->iterate_generic(4, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// Band 6 fails at once; band 3 fails only after band 6 has returned. The
// answer is band 3's error: the lowest index wins, not the earliest.
struct Ordering {
    std::mutex m;
    std::condition_variable cv;
    bool sixDone = false;
};

PF_Err ordered(void* refcon, A_long, A_long i, A_long) {
    auto* o = static_cast<Ordering*>(refcon);
    if (i == 6) {
        std::lock_guard lock(o->m);
        o->sixDone = true;
        o->cv.notify_all();
        return PF_Err_OUT_OF_MEMORY;
    }
    if (i == 3) {
        std::unique_lock lock(o->m);
        // Band 3 holds back until band 6 has returned its error. If that never happens within 20
        // seconds, band 3 returns PF_Err_NONE, the call answers band 6's PF_Err_OUT_OF_MEMORY, and
        // the test fails.
        o->cv.wait_for(lock, std::chrono::seconds(20), [&] { return o->sixDone; });
        return o->sixDone ? PF_Err_INVALID_INDEX : PF_Err_NONE;
    }
    return PF_Err_NONE;
}

TEST(Iterate, FirstErrorByIndexWins) {
    Host host;
    host.setThreads(4);
    Ordering o;
    EXPECT_EQ(iterateSuite(host)->iterate_generic(8, &o, ordered), PF_Err_INVALID_INDEX);
}

PF_Err throwing(void*, A_long, A_long i, A_long) {
    if (i == 1) throw std::bad_alloc();
    if (i == 2) throw std::runtime_error("band");
    return PF_Err_NONE;
}

PF_Err throwingLate(void*, A_long, A_long i, A_long) {
    if (i == 3) throw std::runtime_error("band");
    return PF_Err_NONE;
}

TEST(Iterate, ExceptionsBecomeErrors) {
    Host host;
    host.setThreads(2);
    const PF_Iterate8Suite1* s = iterateSuite(host);
    // std::bad_alloc becomes PF_Err_OUT_OF_MEMORY. Band 2's runtime_error is also thrown, but band
    // 1 has the lower index, so its error is the answer.
    EXPECT_EQ(s->iterate_generic(4, nullptr, throwing), PF_Err_OUT_OF_MEMORY);
    // Any other exception becomes PF_Err_INTERNAL_STRUCT_DAMAGED.
    EXPECT_EQ(s->iterate_generic(4, nullptr, throwingLate), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // The pool still works afterwards.
    Counting k;
    EXPECT_EQ(s->iterate_generic(5, &k, count), PF_Err_NONE);
    EXPECT_EQ(k.calls, 5);
}

struct Nesting {
    const PF_Iterate8Suite1* suite;
    Counting inner;
    std::atomic<int> errors{0};
};

// A failure of the inner call is counted, not returned, so it cannot be hidden behind the outer
// call's own result.
PF_Err outer(void* refcon, A_long, A_long, A_long) {
    auto* n = static_cast<Nesting*>(refcon);
    if (n->suite->iterate_generic(3, &n->inner, count) != PF_Err_NONE) ++n->errors;
    return PF_Err_NONE;
}

TEST(Iterate, NestedCallRunsInlineWithoutDeadlock) {
    Host host;
    host.setThreads(2);
    Nesting n;
    n.suite = iterateSuite(host);
    ASSERT_EQ(n.suite->iterate_generic(4, &n, outer), PF_Err_NONE);
    // Each of the 4 outer bands runs 3 inner bands, 4*3 = 12, on a pool of only 2 threads. The log
    // holds 1 outer call plus 4 inner calls, 5 in all.
    EXPECT_EQ(n.inner.calls, 12);
    EXPECT_EQ(n.errors, 0);
    EXPECT_EQ(host.probes().log().count("iterate_generic"), 5u);
}

TEST(Iterate, FaultAnswersWithoutRunningBands) {
    Host host;
    host.setThreads(2);
    // The fault injected on iterate_generic makes the call answer PF_Err_OUT_OF_MEMORY before any
    // band runs.
    host.probes().faults().fail("iterate_generic", 1, PF_Err_OUT_OF_MEMORY);
    Counting k;
    EXPECT_EQ(iterateSuite(host)->iterate_generic(4, &k, count), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(k.calls, 0);
}

TEST(Iterate, DefaultThreadCountFollowsTheMachine) {
    Host host;
    // hardware_concurrency may report 0, so the expected default is never below 1.
    EXPECT_EQ(host.threads(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
