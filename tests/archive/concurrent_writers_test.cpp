// Merges, repacks and reads started together on one archive, from threads
// and from processes. The overlap is made, not hoped for: the first writer
// stops inside its work, holding the archive, until every other call has
// opened the archive and asked for it (or, for a reader, has answered);
// only then does it go on. Whatever order the calls then take, every merged
// entry must be in the archive once, with its own bytes. Readers never wait
// for a writer, so the rounds hold them only beside a stopped repack, which
// leaves the archive's file alone until its rename: keeping readers away
// from a table being rewritten in place is the caller's business.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "archive_test_support.h"
#include "file_ops.h"
#include "vorn.h"

namespace vorn_test {
namespace {

// Every call that asks for a lock on the archive's path writes one byte to
// the arrival pipe, and so does every call when it ends (so that a call
// that goes wrong and never asks cannot leave the first writer waiting).
// Threads share the pipe; processes inherit it.
struct Gate {
    std::string archivePath;
    int arrivalRead = -1;
    int arrivalWrite = -1;
    int insideWrite = -1;  // the first writer says it holds the archive
    int pauseAt = 1;       // at which of its progress calls it stops
    int needed = 0;        // bytes it waits for
    int progressCalls = 0;
    std::mutex mutex;
    std::set<int> watched;  // descriptors opened on the archive's path
};

Gate& TheGate() {
    static Gate gate;
    return gate;
}

void Signal(int fd) {
    const char byte = 'x';
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

const vorn::FileOps& GateOps() {
    static const vorn::FileOps ops = [] {
        vorn::FileOps o = vorn::SystemFileOps();
        o.Open = [](const char* path, int flags, mode_t mode) -> int {
            int fd = vorn::SystemFileOps().Open(path, flags, mode);
            if (fd >= 0 && TheGate().archivePath == path) {
                std::lock_guard<std::mutex> hold(TheGate().mutex);
                TheGate().watched.insert(fd);
            }
            return fd;
        };
        o.Close = [](int fd) -> int {
            {
                std::lock_guard<std::mutex> hold(TheGate().mutex);
                TheGate().watched.erase(fd);
            }
            return vorn::SystemFileOps().Close(fd);
        };
        o.Lock = [](int fd, int operation) -> int {
            bool arriving = false;
            if ((operation & (LOCK_EX | LOCK_SH)) && !(operation & LOCK_NB)) {
                std::lock_guard<std::mutex> hold(TheGate().mutex);
                arriving = TheGate().watched.count(fd) > 0;
            }
            if (arriving) Signal(TheGate().arrivalWrite);
            return vorn::SystemFileOps().Lock(fd, operation);
        };
        return o;
    }();
    return ops;
}

// The first writer's progress: at the chosen call it says it is inside and
// waits for every other call to have asked for the archive.
int32_t FirstWriterProgress() {
    Gate& gate = TheGate();
    if (++gate.progressCalls != gate.pauseAt) return 0;
    Signal(gate.insideWrite);
    char byte;
    for (int got = 0; got < gate.needed;) {
        ssize_t n = ::read(gate.arrivalRead, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ++got;
    }
    return 0;
}

enum class Kind { Merge, Repack, Count, Version };

struct Call {
    Kind kind;
    std::string source;  // merges
};

struct Outcome {
    int index = -1;
    int32_t result = 0;
};

class ConcurrentWritersTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        archive_ = PathOf("shared.vrn");
        temp_ = PathOf("shared.tmp");
        ArchiveWriter w;
        w.Directory("data");
        for (int i = 0; i < 5; ++i) Add(w, "own" + std::to_string(i), 30 + i);
        WriteFile(archive_, w.Build());
        initialCount_ = 6;
    }

    void TearDown() override {
        vorn::SetFileOpsForTesting(nullptr);
        ScratchTest::TearDown();
    }

    // A file entry whose bytes tell its name and position apart.
    void Add(ArchiveWriter& w, const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(name)));
        for (char& c : bytes) c = static_cast<char>(random());
        w.File(name, bytes);
        expected_[name] = bytes;
    }

    // A source as the library would make one ("data" first); with big, its
    // first file is larger than the write-behind buffer, so that a merge
    // stopped at its third entry has already written over the target's old
    // table.
    Call Merge(int k, bool big = false) {
        ArchiveWriter w;
        w.Directory("data");
        const std::string prefix = "s" + std::to_string(k) + "/";
        if (big) Add(w, prefix + "big", (3u << 20) / 2);
        for (int j = 0; j < 4; ++j) Add(w, prefix + "e" + std::to_string(j), 10 + 7 * k + 3 * j);
        return Call{Kind::Merge, Put("s" + std::to_string(k) + ".vrn", w.Build())};
    }
    Call Repack() const { return Call{Kind::Repack, {}}; }
    static Call Count() { return Call{Kind::Count, {}}; }
    static Call Version() { return Call{Kind::Version, {}}; }

    int32_t Run(const Call& call, ProgressCallback progress) const {
        switch (call.kind) {
            case Kind::Merge: return VORN_Fusion(call.source.c_str(), archive_.c_str(), progress);
            case Kind::Repack: return VORN_Repack(archive_.c_str(), temp_.c_str(), progress);
            case Kind::Count: return VORN_GetFileCount(archive_.c_str());
            case Kind::Version: return VORN_CheckVersion(archive_.c_str());
        }
        return 0;
    }

    // Opens the gate for one round: calls[0] is the first writer.
    void PrepareGate(size_t calls, int pauseAt, int arrivalPipe[2], int insidePipe[2]) {
        ASSERT_EQ(::pipe(arrivalPipe), 0);
        ASSERT_EQ(::pipe(insidePipe), 0);
        Gate& gate = TheGate();
        gate.archivePath = archive_;
        gate.arrivalRead = arrivalPipe[0];
        gate.arrivalWrite = arrivalPipe[1];
        gate.insideWrite = insidePipe[1];
        gate.pauseAt = pauseAt;
        gate.needed = static_cast<int>(calls);  // its own arrival and one per other call
        gate.progressCalls = 0;
        gate.watched.clear();
        vorn::SetFileOpsForTesting(&GateOps());
    }

    static void WaitForByte(int fd) {
        char byte;
        while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    std::vector<Outcome> RoundWithThreads(const std::vector<Call>& calls, int pauseAt) {
        int arrival[2], inside[2];
        PrepareGate(calls.size(), pauseAt, arrival, inside);
        std::vector<Outcome> outcomes(calls.size());
        auto run = [&](size_t i) {
            outcomes[i] = Outcome{int(i), Run(calls[i], i == 0 ? FirstWriterProgress : nullptr)};
            Signal(i == 0 ? inside[1] : arrival[1]);
        };
        std::vector<std::thread> threads;
        threads.emplace_back(run, 0);
        WaitForByte(inside[0]);
        for (size_t i = 1; i < calls.size(); ++i) threads.emplace_back(run, i);
        for (auto& t : threads) t.join();
        for (int fd : {arrival[0], arrival[1], inside[0], inside[1]}) ::close(fd);
        vorn::SetFileOpsForTesting(nullptr);
        return outcomes;
    }

    std::vector<Outcome> RoundWithProcesses(const std::vector<Call>& calls, int pauseAt) {
        int arrival[2], inside[2], results[2];
        PrepareGate(calls.size(), pauseAt, arrival, inside);
        EXPECT_EQ(::pipe(results), 0);
        std::vector<pid_t> children;
        auto start = [&](size_t i) {
            pid_t child = ::fork();
            if (child == 0) {
                Outcome outcome{int(i), Run(calls[i], i == 0 ? FirstWriterProgress : nullptr)};
                ssize_t ignored = ::write(results[1], &outcome, sizeof outcome);
                (void)ignored;
                Signal(i == 0 ? inside[1] : arrival[1]);
                ::_exit(0);
            }
            EXPECT_GT(child, 0);
            children.push_back(child);
        };
        start(0);
        WaitForByte(inside[0]);
        for (size_t i = 1; i < calls.size(); ++i) start(i);
        for (pid_t child : children) {
            int status = 0;
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ::close(results[1]);
        std::vector<Outcome> outcomes(calls.size());
        Outcome outcome;
        while (::read(results[0], &outcome, sizeof outcome) == ssize_t(sizeof outcome)) {
            if (outcome.index >= 0 && size_t(outcome.index) < calls.size()) outcomes[outcome.index] = outcome;
        }
        for (int fd : {arrival[0], arrival[1], inside[0], inside[1], results[0]}) ::close(fd);
        vorn::SetFileOpsForTesting(nullptr);
        return outcomes;
    }

    // Every call answered as a lone call would have, and the archive holds
    // every entry merged so far exactly once, with its bytes.
    void Check(const std::vector<Call>& calls, const std::vector<Outcome>& outcomes) {
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "call " << i);
            ASSERT_EQ(outcomes[i].index, int(i)) << "the call did not report";
            switch (calls[i].kind) {
                case Kind::Merge:
                case Kind::Repack: EXPECT_EQ(outcomes[i].result, 1); break;
                case Kind::Count: EXPECT_GE(outcomes[i].result, initialCount_) << "a reader saw a damaged table"; break;
                case Kind::Version: EXPECT_EQ(outcomes[i].result, 512); break;
            }
        }
        EXPECT_FALSE(Exists(temp_));
        const std::string file = ReadFile(archive_);
        ParsedArchive p = Parse(file);
        std::map<std::string, int> seen;
        for (const Record& r : p.records) {
            if (r.name == "data") continue;
            SCOPED_TRACE(r.name);
            auto it = expected_.find(r.name);
            ASSERT_NE(it, expected_.end()) << "an entry nobody merged";
            EXPECT_TRUE(SameBytes(file.substr(size_t(r.storedOffset) + 46, r.compressed), it->second));
            ++seen[r.name];
        }
        for (const auto& [name, bytes] : expected_) EXPECT_EQ(seen[name], 1) << name;
        EXPECT_EQ(VORN_GetFileCount(archive_.c_str()), int32_t(p.records.size()));
    }

    std::string archive_;
    std::string temp_;
    std::map<std::string, std::string> expected_;
    int32_t initialCount_ = 0;
};

TEST_F(ConcurrentWritersTest, ThreadsMergingAndRepackingLoseNothing) {
    struct Round {
        const char* what;
        std::function<std::vector<Call>()> calls;  // made when the round starts
        int pauseAt;
    };
    const Round rounds[] = {
        {"a merge stopped over its old table, merges and repacks waiting",
         [&] {
             return std::vector<Call>{Merge(0, true), Merge(1), Merge(2), Repack(), Repack()};
         },
         3},
        {"a repack stopped before its rename, merges waiting on the old file, readers beside it",
         [&] {
             return std::vector<Call>{Repack(), Merge(3), Merge(4), Merge(5), Merge(6), Repack(), Count(), Version()};
         },
         1},
        {"eight merges at once",
         [&] {
             std::vector<Call> calls;
             for (int k = 7; k < 15; ++k) calls.push_back(Merge(k));
             return calls;
         },
         1},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        const std::vector<Call> calls = round.calls();
        Check(calls, RoundWithThreads(calls, round.pauseAt));
    }
}

TEST_F(ConcurrentWritersTest, ProcessesMergingAndRepackingLoseNothing) {
    std::vector<Call> first = {Repack(), Merge(0), Merge(1), Merge(2), Repack(), Count()};
    {
        SCOPED_TRACE("a repack stopped before its rename");
        Check(first, RoundWithProcesses(first, 1));
    }
    std::vector<Call> second = {Merge(3, true), Merge(4), Merge(5), Repack()};
    {
        SCOPED_TRACE("a merge stopped over its old table");
        Check(second, RoundWithProcesses(second, 3));
    }
}

TEST_F(ConcurrentWritersTest, ARepackRefusesATemporaryFileAnotherRepackIsUsing) {
    // Another archive repacked through the same temporary path while the
    // first repack is stopped with its temporary file half written.
    ArchiveWriter other;
    other.Directory("data").File("x", "xx").File("x", "yy");
    const std::string otherBytes = other.Build();
    const std::string otherPath = Put("other.vrn", otherBytes);
    int32_t otherResult = 0;
    int arrival[2], inside[2];
    PrepareGate(2, 1, arrival, inside);
    int32_t firstResult = 0;
    std::thread first([&] {
        firstResult = VORN_Repack(archive_.c_str(), temp_.c_str(), FirstWriterProgress);
        Signal(inside[1]);
    });
    WaitForByte(inside[0]);
    otherResult = VORN_Repack(otherPath.c_str(), temp_.c_str(), nullptr);
    Signal(arrival[1]);
    first.join();
    for (int fd : {arrival[0], arrival[1], inside[0], inside[1]}) ::close(fd);
    vorn::SetFileOpsForTesting(nullptr);

    EXPECT_EQ(otherResult, 5);
    EXPECT_TRUE(SameBytes(ReadFile(otherPath), otherBytes));
    EXPECT_EQ(firstResult, 1);
    Check({}, {});
}

// Whatever holds the archive alone, a reading call answers at once, with
// the archive as it stands: an updater may hold its archive for as long as
// it likes and still ask the library about it. The readers run on a thread;
// should one wait for the lock, the watchdog frees the archive after a
// minute so that the test ends, and fails.
TEST_F(ConcurrentWritersTest, ReadersAnswerAtOnceBesideAnArchiveHeldAlone) {
    struct Holder {
        const char* what;
        std::function<void()> hold;     // returns once the archive is held alone
        std::function<void()> release;  // lets it go; a writer then ends its work
    };
    int heldFd = -1;
    int ready[2] = {-1, -1}, letGo[2] = {-1, -1};
    pid_t child = -1;
    int arrival[2] = {-1, -1}, inside[2] = {-1, -1};
    std::thread writer;
    int32_t writerResult = 0;
    auto closePipes = [](std::initializer_list<int*> pipes) {
        for (int* p : pipes) {
            for (int i : {0, 1}) {
                if (p[i] >= 0) ::close(p[i]);
                p[i] = -1;
            }
        }
    };
    // A merge or repack of the library, stopped inside its work before it
    // has written anything to the archive.
    auto stopWriterInside = [&](std::function<int32_t()> call) {
        ASSERT_EQ(::pipe(arrival), 0);
        ASSERT_EQ(::pipe(inside), 0);
        Gate& gate = TheGate();
        gate.arrivalRead = arrival[0];
        gate.insideWrite = inside[1];
        gate.pauseAt = 1;
        gate.needed = 1;  // the release below
        gate.progressCalls = 0;
        writer = std::thread([&, call] { writerResult = call(); });
        WaitForByte(inside[0]);
    };
    auto letWriterEnd = [&] {
        Signal(arrival[1]);
        writer.join();
        closePipes({arrival, inside});
        EXPECT_EQ(writerResult, 1);
    };
    const Holder holders[] = {
        {"another opening of the file in this process",
         [&] {
             heldFd = ::open(archive_.c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(heldFd, 0);
             ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
         },
         [&] {
             ::close(heldFd);
             heldFd = -1;
         }},
        {"another process",
         [&] {
             ASSERT_EQ(::pipe(ready), 0);
             ASSERT_EQ(::pipe(letGo), 0);
             child = ::fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 ::close(letGo[1]);  // so that the parent's close reads as the end
                 const int fd = ::open(archive_.c_str(), O_RDONLY | O_CLOEXEC);
                 if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
                 Signal(ready[1]);
                 WaitForByte(letGo[0]);  // returns when the parent closes its end
                 ::_exit(0);
             }
             ::close(letGo[0]);
             letGo[0] = -1;
             WaitForByte(ready[0]);
         },
         [&] {
             closePipes({letGo});
             int status = 0;
             EXPECT_EQ(::waitpid(child, &status, 0), child);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process did not hold the file";
             closePipes({ready});
         }},
        {"a merge into it, stopped before its first entry",
         [&] {
             const Call merge = Merge(20);
             stopWriterInside([this, merge] { return Run(merge, FirstWriterProgress); });
         },
         letWriterEnd},
        {"a repack of it, stopped before its first entry",
         [&] { stopWriterInside([this] { return Run(Repack(), FirstWriterProgress); }); }, letWriterEnd},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        const int32_t entries = int32_t(Parse(ReadFile(archive_)).records.size());
        ArchiveWriter empty;
        empty.Directory("data");
        const std::string copy = Put("copy.vrn", empty.Build());

        holder.hold();
        if (HasFatalFailure()) return;
        struct Answers {
            int32_t version = 0, count = 0, merged = 0;
        };
        // The source side of a merge is a reader too.
        std::future<Answers> answers = std::async(std::launch::async, [&] {
            return Answers{VORN_CheckVersion(archive_.c_str()), VORN_GetFileCount(archive_.c_str()),
                           VORN_Fusion(archive_.c_str(), copy.c_str(), nullptr)};
        });
        const bool atOnce = answers.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        holder.release();
        const Answers got = answers.get();
        EXPECT_TRUE(atOnce) << "a reader waited for the archive to be let go";
        EXPECT_EQ(got.version, 512);
        EXPECT_EQ(got.count, entries);
        EXPECT_EQ(got.merged, 1);
        EXPECT_EQ(VORN_GetFileCount(copy.c_str()), 1 + entries);
        Check({}, {});
    }
}

}  // namespace
}  // namespace vorn_test
