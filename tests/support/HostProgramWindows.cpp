/*
 * Lets a Windows test under wine start programs of the machine beneath it. Paths are translated
 * both ways, by wine's own function towards the host and by the Z: drive back. StartHostProgram
 * uses the second, then quotes each argument so that the program's side splits the command line
 * into the same arguments again.
 */
#include "tests/support/HostProgram.h"

#include <windows.h>

#include <cstdlib>

namespace ostrel::test {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote. There they are doubled, with one more for
    // the quote itself: one backslash and a quote become three and a quote. Elsewhere they stay as
    // they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled as well, since the closing quote follows them.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

} // namespace

std::string HostPath(const std::string& path) {
  using TUnixName = char* (*)(const wchar_t*);
  // Looked up at run time, as only wine's kernel32 exports it.
  static const auto unixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return {};
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  char* name = unixName(wide.c_str());
  if (!name) return {};
  std::string result = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  // Keeps a folder path ending in a slash, so names can still be appended.
  if (!path.empty() && (path.back() == '/' || path.back() == '\\') && !result.ends_with('/')) result += '/';
  return result;
}

std::string HostProgramPath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool StartHostProgram(const std::string& hostPath, const std::vector<std::string>& arguments) {
  const std::wstring program = Wide(HostProgramPath(hostPath));
  std::wstring commandLine = Quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return false;
  // Either handle may be null even after a successful start.
  if (process.hThread) ::CloseHandle(process.hThread);
  if (process.hProcess) ::CloseHandle(process.hProcess);
  return true;
}

} // namespace ostrel::test
