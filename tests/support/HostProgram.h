#pragma once

#include <string>
#include <vector>

namespace ostrel::test {

// Windows only, under wine: the build machine's own programs (nginx, its
// configuration script) run beside the tests, on the same loopback.

// The build machine's path of a path of this process ("C:/users/..." to
// "/home/.../drive_c/users/..."); empty outside wine.
std::string HostPath(const std::string& path);

// This process's path of a build machine's path ("/usr/sbin/nginx" to
// "Z:\usr\sbin\nginx").
std::string HostProgramPath(const std::string& hostPath);

// Starts the build machine's program `hostPath` with `arguments`. Wine gives
// no handle to such a process: the caller waits for what it leaves behind.
bool StartHostProgram(const std::string& hostPath, const std::vector<std::string>& arguments);

} // namespace ostrel::test
