#include "base/Executable.h"

#include "base/Wide.h"

namespace ostrel {

std::string RunningExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  // Links resolved, as the file system names the file.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    std::wstring final(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(handle);
    if (n > 0 && n < final.size()) {
      final.resize(n);
      // "\\?\C:\..." back to "C:\...", which any call takes; a UNC path keeps its form.
      if (final.starts_with(L"\\\\?\\UNC\\")) final = L"\\\\" + final.substr(8);
      else if (final.starts_with(L"\\\\?\\")) final = final.substr(4);
      path = final;
    }
  }
  return Narrow(path);
}

} // namespace ostrel
