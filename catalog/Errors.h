#pragma once

#include <stdexcept>
#include <string>

namespace ostrel {

// Every failure the user can see is raised as one of these; what() is the
// exact text of the error box (before the box appends its full stop).
class EOstrelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A token that should have been a decimal integer.
class EConvertError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// A file that can't be created or written.
class EFileError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// The error box's text: the message, with "." appended when its last
// character's code is above that of ".".
std::string ErrorBoxText(const std::string& message);

} // namespace ostrel
