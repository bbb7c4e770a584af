// A seccomp filter that makes link() and linkat() fail with EPERM (or
// another error), as they do under a confinement profile that forbids them
// or on a file system without hard links; a program's own set-up may still
// link (MakeSecondName). Once installed the filter holds for the process
// and every process it starts.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace testsupport {

// The descriptor a test's own set-up passes to linkat() to make a second
// name even where links are refused: the filter lets such calls through.
// With absolute paths the kernel never looks at it, and no code under test
// passes it (it is no descriptor, nor AT_FDCWD).
constexpr int kSetUpLinks = -1000;

// Gives the file `existing` the second name `name`, links refused or not.
inline bool MakeSecondName(const std::filesystem::path& existing, const std::filesystem::path& name) {
  return ::linkat(kSetUpLinks, std::filesystem::absolute(existing).c_str(), kSetUpLinks,
                  std::filesystem::absolute(name).c_str(), 0) == 0;
}

// Makes link() and linkat() fail with `error` (EPERM: refused) in this
// process from now on, for good. False when the kernel takes no such
// filter (or the machine's system calls are not known here); the process
// is then unchanged.
inline bool RefuseLinks(int error = EPERM) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr uint32_t kArch = 0;  // a system call table not known here
#endif
  if (kArch == 0) return false;
  sock_filter program[] = {
      // Calls of another system call table than ours go through unchanged.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_link
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 5, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // linkat(): refused unless its first descriptor (an int: the low
      // word of the argument) is the set-up's.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kSetUpLinks), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
  };
  const sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return false;
  // Seen refused: a link of a name that does not exist fails with ENOENT
  // where links are allowed.
  const char* from = "/nonexistent/kavren-link-check";
  const char* to = "/nonexistent/kavren-link-check-2";
  const bool link = ::link(from, to) != 0 && errno == error;
  return link && ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0 && errno == error;
}

}  // namespace testsupport
