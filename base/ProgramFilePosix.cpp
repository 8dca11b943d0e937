#include "base/ProgramFile.h"

#include "base/Errors.h"
#include "base/FileSystem.h"

namespace ostrel {

void PutNextProgramInPlace(const std::string& executable, const std::string& previous, const std::string& next,
                           const std::function<void()>& kept) {
  // The running program keeps its name throughout: the previous executable
  // is a second name of it, and one rename swaps in the next one.
  RemoveFile(previous);
  if (const std::error_code error = LinkFile(executable, previous)) throw EFileError(TFileAction::Create, previous, error);
  kept();
  if (const std::error_code error = ReplaceFile(next, executable)) {
    RemoveFile(previous);
    throw EFileError("Cannot rename file \"" + next + "\" to \"" + executable + "\". " + error.message());
  }
}

} // namespace ostrel
