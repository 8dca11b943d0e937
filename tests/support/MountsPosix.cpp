/*
 * Makes mounts for tests with Linux's own calls and hands back each outcome as text, empty for
 * success. Each mount that succeeds is noted in FMounted, which UnmountAll walks to undo it.
 */
#include "tests/support/Mounts.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace ostrel::test {

namespace {

std::string Cause(int r) { return r == 0 ? std::string() : std::string(std::strerror(errno)); }

} // namespace

bool EnterPrivateMountNamespace() {
  // A new namespace can still share mount events with the old one, so everything from "/" down is
  // made private, or the tests' mounts could spread outside.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string TMounts::Bind(const std::string& source, const std::string& target) {
  const std::string cause = Cause(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr));
  if (cause.empty()) FMounted.push_back(target);
  return cause;
}

std::string TMounts::BindReadOnly(const std::string& folder) {
  if (std::string cause = Bind(folder, folder); !cause.empty()) return cause;
  // Linux ignores the read-only flag on a first bind, hence the remount. If it fails, the bind
  // stays listed for UnmountAll.
  return Cause(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr));
}

std::string TMounts::SmallFileSystem(const std::string& folder, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  const std::string cause = Cause(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()));
  if (cause.empty()) FMounted.push_back(folder);
  return cause;
}

void TMounts::UnmountAll() {
  // Detaching works on busy mounts too.
  for (auto it = FMounted.rbegin(); it != FMounted.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  FMounted.clear();
}

} // namespace ostrel::test
