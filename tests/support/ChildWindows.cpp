/*
 * Starts a program with CreateProcessW, its standard handles on pipes, and keeps the process
 * handle and this side's pipe ends as integers, with None for those not held. Wait and Kill both
 * take the handle out of the object before they use it, so it is closed once. AdoptOrphans puts
 * this process in a job, and WaitForAnyChild asks the same job how many processes still run, so
 * AdoptOrphans has to come before the programs to be waited for are started.
 */
#include "tests/support/Child.h"

#include <windows.h>

#include <thread>
#include <utility>

namespace ostrel::test {

namespace {

// The first conversion only measures. The length is passed in, so no terminator is counted or
// written.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::intptr_t Bits(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
HANDLE HandleOf(std::intptr_t bits) { return reinterpret_cast<HANDLE>(bits); }

// This process's environment with `added` on top, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& added) {
  std::wstring block;
  wchar_t* own = ::GetEnvironmentStringsW();
  // The block is a run of entries that each end in a null, with an empty entry at its end; the
  // loop stops there.
  for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
    const std::wstring entry = e;
    bool replaced = false;
    for (const std::string& a : added) {
      // The name keeps its '=', so "PATH=x" replaces "Path=..." but leaves "PATHEXT=..." alone.
      // Case is ignored, as Windows does for variable names.
      const std::wstring name = Wide(a.substr(0, a.find('=') + 1));
      if (_wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0) replaced = true;
    }
    if (!replaced) block += entry + L'\0';
  }
  ::FreeEnvironmentStringsW(own);
  for (const std::string& a : added) block += Wide(a) + L'\0';
  return block + L'\0';
}

// Made at the first call and kept open until this process ends.
HANDLE Job() {
  static const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  return job;
}

} // namespace

TChild::TChild(const std::string& program, const std::string& folder, const std::vector<std::string>& environment,
               const std::string& errorFile) {
  // Both pipes are made inheritable, then this side's ends are taken out again. A child that
  // inherited the write end of its own input would never see that input end.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherited, 0)) return;
  if (!::CreatePipe(&outRead, &outWrite, &inherited, 0)) return;
  // This side's ends stay here.
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  HANDLE errorOpened = INVALID_HANDLE_VALUE;
  if (!errorFile.empty()) {
    // Append access without general write access makes each write land at the end of the file. The
    // sharing flags let others read, write or delete it meanwhile.
    errorOpened = ::CreateFileW(Wide(errorFile).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    error = errorOpened;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = error;
  std::wstring path = Wide(program);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // Quoted, so that a path with spaces stays one argument.
  std::wstring commandLine = L"\"" + path + L"\"";
  std::wstring block = EnvironmentBlock(environment);
  const std::wstring dir = Wide(folder);
  PROCESS_INFORMATION process{};
  // Handles must be inherited for the pipes to reach the child, and the flag tells Windows that
  // the block holds wide characters.
  if (::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), dir.empty() ? nullptr : dir.c_str(), &startup, &process)) {
    ::CloseHandle(process.hThread);
    FProcess = Bits(process.hProcess);
  }
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  if (errorOpened != INVALID_HANDLE_VALUE) ::CloseHandle(errorOpened);
  // The child's ends are closed on this side by now: a write end left open here would keep
  // ReadLine from seeing the end of the output.
  FInput = Bits(inWrite);
  FOutput = Bits(outRead);
}

TChild::TChild(TChild&& other) noexcept
    : FProcess(std::exchange(other.FProcess, None)), FInput(std::exchange(other.FInput, None)),
      FOutput(std::exchange(other.FOutput, None)) {}

TChild::~TChild() {
  if (FProcess != None) Kill();
  CloseInput();
  CloseOutput();
}

std::string TChild::ReadLine() {
  std::string line;
  char c;
  DWORD n;
  while (::ReadFile(HandleOf(FOutput), &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
  // Programs in text mode end lines with "\r\n": "ready\r\n" comes back as "ready".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool TChild::Write(const std::string& text) {
  DWORD n = 0;
  return ::WriteFile(HandleOf(FInput), text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

void TChild::CloseInput() {
  if (FInput != None) ::CloseHandle(HandleOf(FInput));
  FInput = None;
}

void TChild::CloseOutput() {
  if (FOutput != None) ::CloseHandle(HandleOf(FOutput));
  FOutput = None;
}

int TChild::Wait() {
  if (FProcess == None) return -1;
  const HANDLE process = HandleOf(std::exchange(FProcess, None));
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool ok = ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  // A crash has no signal here. It shows as the exception code, so 0xC0000005 comes back as
  // -1073741819.
  return ok ? static_cast<int>(code) : -1;
}

// TerminateProcess only asks for the end; the wait after it makes sure the process is gone on
// return.
void TChild::Kill() {
  if (FProcess == None) return;
  const HANDLE process = HandleOf(std::exchange(FProcess, None));
  ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

// Processes started from now on join the job by default, as do the ones they start.
void AdoptOrphans() { ::AssignProcessToJobObject(Job(), ::GetCurrentProcess()); }

bool WaitForAnyChild(std::chrono::milliseconds limit) {
  // Windows keeps no ended children to collect: the job's count of running
  // processes falls back to this one alone once the last has ended.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    // A failed query counts as "still running" and is tried again until the deadline.
    if (::QueryInformationJobObject(Job(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) &&
        info.ActiveProcesses <= 1)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

} // namespace ostrel::test
