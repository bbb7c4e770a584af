// Times VORN_Fusion and VORN_Repack on archives of many sizes against a
// plain copy of the same bytes, in the same run, and reports the peak memory
// of each operation (each runs in a child process so its peak is its own).
// Repacking is also compared with a durable replacement of a file by the
// same bytes (copy, fdatasync, rename over the old file), which is the work
// a repack cannot avoid.
//
//   vorn_bench [scratch-folder [row]]  (default: a new folder under /tmp,
//                                       every row)
//
// Everything it writes goes into the scratch folder, which is removed at
// the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive.h"
#include "vorn.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Measure {
    double seconds = 0;
    long peakKb = 0;
};

// Runs work in a child and returns its time and peak resident memory.
Measure InChild(const std::function<bool()>& work) {
    // Dirty pages left by the set-up would otherwise be written back while
    // the next operation runs and be billed to it.
    ::sync();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        auto start = Clock::now();
        bool ok = work();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (::write(pipeFds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(3);
        _exit(ok ? 0 : 2);
    }
    ::close(pipeFds[1]);
    Measure m;
    if (::read(pipeFds[0], &m.seconds, sizeof m.seconds) != sizeof m.seconds) m.seconds = -1;
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "operation failed in child (status %d)\n", status);
        std::exit(1);
    }
    m.peakKb = usage.ru_maxrss;
    return m;
}

// A plain copy, 1 MiB at a time, optionally made durable like the repack.
bool CopyFile(const std::string& from, const std::string& to, bool sync) {
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) break;
        if (::write(out, buffer.data(), size_t(got)) != got) return false;
    }
    bool ok = !sync || ::fdatasync(out) == 0;
    ::close(in);
    return ::close(out) == 0 && ok;
}

// Builds an archive of count entries of size bytes each with the library's
// own archive object.
void BuildArchive(const std::string& path, uint32_t count, uint32_t size) {
    vorn::Archive a;
    if (a.Open(path.c_str(), "w") != vorn::ArchiveOk) std::abort();
    std::vector<unsigned char> bytes(size);
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < size; j += 4096) bytes[j] = static_cast<unsigned char>(i + j);
        vorn::ArchiveEntry e;
        char name[64];
        std::snprintf(name, sizeof name, "folder/entry-%07u.bin", i);
        e.Name = name;
        e.CompressedSize = size;
        e.UncompressedSize = size;
        e.Flags = vorn::EntryHasData;
        if (a.AddEntry(e, bytes.data(), 1) != vorn::ArchiveOk) std::abort();
    }
    if (a.Close() != 0) std::abort();
}

void NewTarget(const std::string& path) {
    std::filesystem::remove(path);
    vorn::Archive a;
    if (a.Open(path.c_str(), "w") != vorn::ArchiveOk || a.Close() != 0) std::abort();
}

double Best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

struct Row {
    const char* label;
    uint32_t count;
    uint32_t size;
};

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
        std::filesystem::create_directories(dir);
    } else {
        char pattern[] = "/tmp/vorn-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return 1;
        dir = pattern;
    }
    const std::string source = dir + "/source.vrn";
    const std::string copy = dir + "/copy.bin";
    const std::string target = dir + "/target.vrn";
    const std::string repacked = dir + "/repack.vrn";
    const std::string temp = dir + "/repack.tmp";
    const int rounds = 5;

    const Row rows[] = {
        {"10 x 50 MB", 10, 50u << 20},        {"10,000 x 100 KB", 10000, 100u << 10},
        {"100,000 x 1 KB", 100000, 1u << 10}, {"10,000 x 1 KB", 10000, 1u << 10},
        {"200,000 x 1 KB", 200000, 1u << 10},
    };
    std::printf("%-16s %9s %9s %9s %9s %7s %7s %7s %9s %9s %9s\n", "archive", "copy s", "replace s", "merge s",
                "repack s", "merge/", "repack/", "repack/", "copy KB", "merge KB", "repack KB");
    std::printf("%-16s %9s %9s %9s %9s %7s %7s %7s %9s %9s %9s\n", "", "", "", "", "", "copy", "copy", "replace",
                "peak", "peak", "peak");
    int only = argc > 2 ? std::atoi(argv[2]) : -1;
    int index = -1;
    for (const Row& row : rows) {
        if (++index != only && only >= 0) continue;
        BuildArchive(source, row.count, row.size);
        std::vector<double> copyTimes, syncTimes, mergeTimes, repackTimes;
        long copyKb = 0, mergeKb = 0, repackKb = 0;
        for (int r = 0; r < rounds; ++r) {
            std::filesystem::remove(copy);  // a fresh file, as the merge target's new space
            Measure c = InChild([&] { return CopyFile(source, copy, false); });
            copyTimes.push_back(c.seconds);
            copyKb = std::max(copyKb, c.peakKb);
            // The durable way to replace a file with the same bytes, as the
            // repack must: copy to a temporary file, flush it, rename it
            // over the old file (whose blocks are then freed).
            if (!CopyFile(source, copy, false)) return 1;
            Measure cs =
                InChild([&] { return CopyFile(source, temp, true) && std::rename(temp.c_str(), copy.c_str()) == 0; });
            syncTimes.push_back(cs.seconds);

            NewTarget(target);
            Measure m = InChild([&] { return VORN_Fusion(source.c_str(), target.c_str(), nullptr) == 1; });
            mergeTimes.push_back(m.seconds);
            mergeKb = std::max(mergeKb, m.peakKb);

            if (!CopyFile(source, repacked, false)) return 1;
            Measure p = InChild([&] { return VORN_Repack(repacked.c_str(), temp.c_str(), nullptr) == 1; });
            repackTimes.push_back(p.seconds);
            repackKb = std::max(repackKb, p.peakKb);
        }
        if (VORN_GetFileCount(target.c_str()) != int32_t(row.count + 2) ||
            VORN_GetFileCount(repacked.c_str()) != int32_t(row.count + 1)) {
            std::fprintf(stderr, "unexpected entry counts\n");
            return 1;
        }
        double cp = Best(copyTimes), cps = Best(syncTimes), mg = Best(mergeTimes), rp = Best(repackTimes);
        std::printf("%-16s %9.3f %9.3f %9.3f %9.3f %7.2f %7.2f %7.2f %9ld %9ld %9ld\n", row.label, cp, cps, mg, rp,
                    mg / cp, rp / cp, rp / cps, copyKb, mergeKb, repackKb);
        std::fflush(stdout);
        for (const auto& f : {source, copy, target, repacked, temp}) std::filesystem::remove(f);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
