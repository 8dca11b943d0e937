#pragma once

#include <string>
#include <vector>

namespace ostrel::test {

// Gives this process a mount namespace of its own, so that what its tests
// mount goes with it; false where it may not (not root). Call it before any
// thread exists: a process with threads can't leave its namespace.
bool EnterPrivateMountNamespace();

// Mounts made by one test, taken away again, last first, when it ends.
class TMounts {
public:
  TMounts() = default;
  ~TMounts() { UnmountAll(); }
  TMounts(const TMounts&) = delete;
  TMounts& operator=(const TMounts&) = delete;

  // `source` seen at `target` as well. The empty text on success, else the cause.
  std::string Bind(const std::string& source, const std::string& target);
  // `folder` read-only from now on.
  std::string BindReadOnly(const std::string& folder);
  // An empty memory file system of `bytes` bytes at `folder`.
  std::string SmallFileSystem(const std::string& folder, std::size_t bytes);
  void UnmountAll();

private:
  std::vector<std::string> FMounted;
};

} // namespace ostrel::test
