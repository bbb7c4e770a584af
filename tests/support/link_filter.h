// A seccomp filter that makes link() and linkat() fail with EPERM (or
// another error), as they do under a confinement profile that forbids them
// or on a file system without hard links; or only the links made through
// /proc, as under a profile that cannot name a file opened without a name.
// A program's own set-up may still link (MakeSecondName). Once installed
// the filter holds for the process and every process it starts, across
// exec.
#pragma once

#include <fcntl.h>
#include <limits.h>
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
#include <string>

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

// Which links the filter refuses.
enum class RefusedLinks {
  All,          // every call of link() and linkat()
  ThroughProc,  // only linkat() that follows a symbolic link (AT_SYMLINK_FOLLOW),
                // the way a file without a name is linked in through
                // /proc/self/fd/N; plain links of named files go through
};

// Makes the links `which` says fail with `error` (EPERM: refused) in this
// process from now on, for good. False when the kernel takes no such
// filter (or the machine's system calls are not known here); the process
// is then unchanged.
inline bool RefuseLinks(int error = EPERM, RefusedLinks which = RefusedLinks::All) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr uint32_t kArch = 0;  // a system call table not known here
#endif
  if (kArch == 0) return false;
  const bool all = which == RefusedLinks::All;
  // linkat()'s flags are tested for AT_SYMLINK_FOLLOW, or found at least 0
  // (every flag word is) where every link is refused.
  const uint16_t flagTest = all ? BPF_JMP | BPF_JGE | BPF_K : BPF_JMP | BPF_JSET | BPF_K;
  const uint32_t flagMask = all ? 0 : AT_SYMLINK_FOLLOW;
  // link() goes to the refusal at the end, or through.
  [[maybe_unused]] const uint8_t linkJump = all ? 8 : 1;
  sock_filter program[] = {
      // Calls of another system call table than ours go through unchanged.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_link
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, linkJump, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // linkat(): refused unless its first descriptor (an int: the low
      // word of the argument) is the set-up's...
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kSetUpLinks), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // ... and, for links through /proc only, unless its flags leave out
      // AT_SYMLINK_FOLLOW.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(flagTest, flagMask, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
  };
  const sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return false;
  // Seen refused, and the others seen through: where allowed, a link of a
  // name too long for any file system fails with ENAMETOOLONG.
  const std::string from = "/" + std::string(NAME_MAX + 1, 'k');
  const std::string to = from + "/link";
  const auto fails = [](int result, int with) { return result != 0 && errno == with; };
  const int plain = all ? error : ENAMETOOLONG;
  return fails(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW), error) &&
         fails(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0), plain) &&
         fails(::link(from.c_str(), to.c_str()), plain);
}

}  // namespace testsupport
