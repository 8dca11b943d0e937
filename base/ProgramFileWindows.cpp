#include "base/ProgramFile.h"

#include "base/Errors.h"
#include "base/FileSystem.h"

namespace ostrel {

namespace {

std::string RenameError(const std::string& from, const std::string& to, const std::error_code& cause) {
  return "Cannot rename file \"" + from + "\" to \"" + to + "\". " + cause.message();
}

} // namespace

void PutNextProgramInPlace(const std::string& executable, const std::string& previous, const std::string& next,
                           const std::function<void()>& kept) {
  // A running program's file may be renamed but not replaced: it moves
  // aside first, then the next one takes its name. ReplaceFile writes each
  // rename through and asks again while a scanner holds the file.
  RemoveFile(previous); // a previous instance may still run from it: then the rename below fails
  if (const std::error_code error = ReplaceFile(executable, previous))
    throw EFileError(RenameError(executable, previous, error));
  kept();
  if (const std::error_code error = ReplaceFile(next, executable)) {
    // Back to where it was, so that the path holds a working program.
    ReplaceFile(previous, executable);
    throw EFileError(RenameError(next, executable, error));
  }
}

} // namespace ostrel
