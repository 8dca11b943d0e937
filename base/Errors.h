#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace ostrel {

// Every failure the user can see is raised as one of these; what() is the
// exact text of the error box (before the box appends its full stop).
class EOstrelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;

  // The address of the request that failed, empty for other failures; the
  // error box and the log show it beside the text.
  const std::string& Address() const { return FAddress; }
  void SetAddress(std::string address) { FAddress = std::move(address); }

private:
  std::string FAddress;
};

// A token that should have been a decimal integer.
class EConvertError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// What was being done when a file or folder failed.
enum class TFileAction { Create, Open, Read, Write, CreateFolder };

// A file that can't be created, opened, read or written.
class EFileError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
  // "Cannot <create|open|read|write> file "<path>". <cause>", or
  // "Cannot create folder "<path>". <cause>".
  EFileError(TFileAction action, const std::string& path, const std::string& cause);
  // The cause in the system's words.
  EFileError(TFileAction action, const std::string& path, std::error_code cause)
      : EFileError(action, path, cause.message()) {}
};

// The error box's text: the message, with "." appended when its last
// character's code is above that of ".".
std::string ErrorBoxText(const std::string& message);

// A text as one line: line breaks become spaces and other control
// characters "?", so that a server's text can't forge lines of a log.
std::string OneLine(const std::string& text);

// One line of the log on standard error: "program: GET address: text" for a
// failed request, "program: text" otherwise.
std::string ErrorLogLine(const std::string& program, const std::string& message, const std::string& address);

} // namespace ostrel
