/*
 * Writes failure lines to standard error, each starting with a program name kept in one
 * function-local static, which SetLogProgram replaces and LogError reads.
 */
#include "base/Log.h"

#include "base/Errors.h"

#include <iostream>
#include <utility>

namespace ostrel {

namespace {

std::string& LogProgram() {
  static std::string name = "OstrelGamePlayer";
  return name;
}

} // namespace

void SetLogProgram(std::string name) { LogProgram() = std::move(name); }

void LogError(const std::string& message, const std::string& address) {
  std::cerr << ErrorLogLine(LogProgram(), message, address) << std::endl;
}

} // namespace ostrel
