#pragma once

#include <string>

namespace ostrel {

// The name at the start of every log line: "OstrelGamePlayer" unless the
// program sets its own.
void SetLogProgram(std::string name);

// A failure's line on standard error, for a player or publisher at a
// terminal or in the journal: "program: GET address: text" for a failed
// request, "program: text" otherwise.
void LogError(const std::string& message, const std::string& address = "");

} // namespace ostrel
