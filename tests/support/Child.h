#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

// A program run by a test, its standard input and output on pipes to the
// test. Killed and waited for when the object goes, should it still run.
class TChild {
public:
  // `program` with no arguments in `folder`, with this process's environment
  // and `environment` ("NAME=value") added. With `errorFile`, its standard
  // error is appended to that file; else it shares this process's.
  TChild(const std::string& program, const std::string& folder, const std::vector<std::string>& environment,
         const std::string& errorFile = "");
  ~TChild();
  TChild(TChild&& other) noexcept;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // One line of its output without the line break; what came before the
  // end when it ends first.
  std::string ReadLine();
  // False when it can't be written (the program ended).
  bool Write(const std::string& text);
  void CloseInput();
  void CloseOutput();
  // Its exit code once it ends; -1 when a signal ended it.
  int Wait();
  void Kill();

  bool Started() const { return FProcess != None; }

private:
  static constexpr std::intptr_t None = -1;
  // A pid and descriptors on POSIX, handles on Windows.
  std::intptr_t FProcess = None;
  std::intptr_t FInput = None, FOutput = None;
};

// Makes this process the parent of the programs its children leave behind
// (on Linux, a child subreaper; on Windows, a job that holds them all), so a
// test can wait for them.
void AdoptOrphans();

// Waits up to `limit` for any child of this process, adopted ones too, to
// end; false when none did. On Windows, for all of them to have ended: a
// child that has ended leaves nothing to wait for there.
bool WaitForAnyChild(std::chrono::milliseconds limit);

} // namespace ostrel::test
