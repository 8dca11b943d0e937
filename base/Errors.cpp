#include "base/Errors.h"

#include "base/Text.h"

namespace ostrel {

namespace {

std::string FileErrorText(TFileAction action, const std::string& path, const std::string& cause) {
  const char* what = "";
  switch (action) {
  case TFileAction::Create: what = "create file"; break;
  case TFileAction::Open: what = "open file"; break;
  case TFileAction::Read: what = "read file"; break;
  case TFileAction::Write: what = "write file"; break;
  case TFileAction::CreateFolder: what = "create folder"; break;
  }
  return std::string("Cannot ") + what + " \"" + path + "\". " + cause;
}

} // namespace

EFileError::EFileError(TFileAction action, const std::string& path, const std::string& cause)
    : EOstrelError(FileErrorText(action, path, cause)) {}

std::string OneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue; // the \n makes the space
    line += c == '\n' || c == '\r' ? ' ' : c < 0x20 || c == 0x7F ? '?' : text[i];
  }
  return ToValidUtf8(line);
}

std::string ErrorBoxText(const std::string& message) {
  // A server's reason phrase or a path may hold bytes that are no UTF-8;
  // the box shows them as U+FFFD rather than showing nothing.
  std::string text = ToValidUtf8(message);
  // Any byte of a multi-byte UTF-8 character is above ".", as the character is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ErrorLogLine(const std::string& program, const std::string& message, const std::string& address) {
  return program + ": " + (address.empty() ? "" : "GET " + OneLine(address) + ": ") + OneLine(message);
}

} // namespace ostrel
