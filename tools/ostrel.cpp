// ostrel: the program's content server client on the command line, for
// content publishers checking a catalog and for timing the client.
#include "base/File.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Process.h"
#include "catalog/Address.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "net/Http.h"
#include "tools/CatalogRules.h"
#include "tools/Check.h"
#include "tools/CommandLine.h"
#include "tools/Signing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using tools::IsOption;

// Only this part begins with "usage: "; the others are indented by those seven characters, so it
// has to be printed first for the lines to align.
constexpr const char* Usage =
    "usage: ostrel fetch [-o FILE] URL...\n"
    "       ostrel catalog [--base URL] FILE|URL\n";
constexpr const char* HelpUsage = "       ostrel --help | --version\n";
constexpr const char* VersionText = "ostrel (OstrelGamePlayer) " OSTREL_VERSION "\n";

// The result doubles as the exit status of --help: 1 when the text could not be written.
int PrintUsage(FILE* out) {
  for (const char* part : {Usage, tools::CheckUsage, HelpUsage, tools::SigningUsage})
    if (std::fputs(part, out) < 0) return 1;
  return 0;
}

int UsageError() {
  PrintUsage(stderr);
  return 2;
}

// The error as one line naming the address or file it concerns.
void PrintError(const std::exception& e) {
  // Only ostrel's own errors carry an address; any other exception is logged with an empty one.
  const auto* error = dynamic_cast<const EOstrelError*>(&e);
  LogError(e.what(), error ? error->Address() : "");
}

void PrintFileError(const std::string& name, const std::error_code& error) {
  std::fprintf(stderr, "ostrel: %s: %s\n", name.c_str(), error.message().c_str());
}

// Output that could not be written fails the run with the system's reason,
// instead of a success with output lost (a full disk, a closed pipe).
bool WriteFailed(FILE* out, const std::string& name) {
  // The flush comes first, since a full disk may show only when the buffered bytes go out; ferror
  // then adds a failure of an earlier write.
  if (std::fflush(out) == 0 && !std::ferror(out)) return false;
  PrintFileError(name, std::error_code(errno, std::generic_category()));
  return true;
}

std::string Json(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20 || c == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += ch;
      }
    }
  }
  return out + "\"";
}

int Fetch(const std::vector<std::string>& args) {
  std::string output;
  std::vector<std::string> addresses;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (++i == args.size()) return UsageError();
      output = args[i];
    } else if (IsOption(args[i])) {
      return UsageError();
    } else {
      addresses.push_back(args[i]);
    }
  }
  if (addresses.empty()) return UsageError();
  std::error_code error;
  // Opened before the first request, so an output that can't be created fails without any network
  // traffic. Standard output leaves `error` clear.
  TFile out = output.empty() ? TFile::StandardOutput() : TFile::CreateOrTruncate(output, error);
  if (error) {
    PrintFileError(output, error);
    return 1;
  }
  const std::string outName = output.empty() ? "standard output" : output;
  // The requests go out pipelined, the bodies in turn. Each body is written
  // once the next answer has come well-formed: a malformed answer can
  // have lost bytes to the one before it, and that one is then dropped.
  struct EOutputFailed {};
  // With three addresses, the second body's arrival writes the first, the third's writes the
  // second, and the writeHeld after the transfer writes the third. `holding` tells whether `held`
  // is still owed to the output; an empty body is held like any other.
  std::string held;
  bool holding = false;
  const auto writeHeld = [&] {
    // The failure stays in `error` for the outer catch to print. EOutputFailed is no
    // std::exception, so it passes the inner handler, which would take it for a failed request.
    if (holding && (error = out.Write(held.data(), held.size()))) throw EOutputFailed();
    holding = false;
  };
  THttpClient client;
  int status = 0;
  try {
    try {
      client.GetPipelined(
          addresses,
          [&](size_t, std::string& body) {
            writeHeld();
            // Swapped to avoid copying a large body; the previous one, written just above, goes
            // back in `body`.
            held.swap(body);
            holding = true;
          },
          MaxTextBody, [&](size_t) { holding = false; });
    } catch (const std::exception& e) {
      PrintError(e);
      status = 1;
      // An answer no request asked for: any body may be another address's.
      if (dynamic_cast<const EUnaskedAnswer*>(&e)) holding = false;
    }
    // Reached after a failed transfer too: a body that was complete before the error is still
    // written, unless one of the two cases above dropped it.
    writeHeld();
  } catch (const EOutputFailed&) {
    PrintFileError(outName, error);
    return 1;
  }
  // Closing can report a write that failed late. After an earlier error it is not printed, as the
  // run has status 1 already.
  if ((error = out.Close()) && status == 0) {
    PrintFileError(outName, error);
    status = 1;
  }
  return status;
}

int PrintCatalog(const std::vector<std::string>& args) {
  std::string base, source;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--base") {
      if (++i == args.size()) return UsageError();
      base = args[i];
    } else if (IsOption(args[i])) {
      return UsageError();
    } else if (source.empty()) {
      source = args[i];
    } else {
      return UsageError();
    }
  }
  if (source.empty()) return UsageError();

  std::string bytes;
  try {
    if (!HttpScheme(source).empty()) {
      THttpClient client;
      client.Get(source, bytes);
      // The catalog's own folder becomes the base: ".../games/list.txt" gives ".../games/". An
      // explicit --base wins, and a local file falls through to the built-in content host below.
      if (base.empty()) base = source.substr(0, source.rfind('/') + 1);
    } else {
      bytes = ReadFile(source);
    }
  } catch (const std::exception& e) {
    PrintError(e);
    return 1;
  }
  if (base.empty()) base = ContentBaseAddress(OSTREL_CONTENT_HOST);

  TCatalog info;
  info.Load(bytes);
  for (int row = 0; row < info.Count(); ++row) {
    const std::string name(info.Name(row));
    // Looked up by name and not by row, so rows that share a name show the same value.
    const std::string value = info.Value(name);
    const std::vector<std::string> tokens = EntryTokens(value);
    // An entry without tokens still gets its line, with an empty game file, so the output has one
    // line for each row.
    const std::string gameFile = tokens.empty() ? "" : tokens[0];
    const std::string thumbnail = ThumbnailName(value);

    std::string line = "{\"row\":" + std::to_string(row) + ",\"name\":" + Json(name) + ",\"value\":" + Json(value) +
                       ",\"tokens\":[";
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (t > 0) line += ','; // apart from the token: GCC 12 at -O3 warns falsely about "," + a string
      line += Json(tokens[t]);
    }
    line += std::string("],\"html5\":") + (IsHtml5Entry(gameFile) ? "true" : "false") +
            ",\"thumbnail\":" + Json(thumbnail) + ",\"cache_file\":" + Json(CacheFileName(thumbnail)) +
            ",\"game_address\":" + Json(GameAddress(base, name, gameFile)) + "}";
    std::cout << line << "\n";
  }
  const std::vector<tools::TCatalogWarning> warnings = tools::CatalogWarnings(info);
  for (const tools::TCatalogWarning& w : warnings) std::cerr << "warning: " << OneLine(w.Text) << "\n";
  // std::cout is flushed before WriteFailed flushes stdout, so that its text has arrived there
  // when the errors are checked. Warnings alone also give status 1, though all rows were printed.
  std::cout.flush();
  if (WriteFailed(stdout, "standard output") || !std::cout) return 1;
  return warnings.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  SetLogProgram("ostrel");
  UseBinaryStandardStreams();
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  // The first argument is the program's own name, so fewer than two means no command. The commands
  // get only what follows theirs, from index 2 on.
  if (arguments.size() < 2) return UsageError();
  const std::string command = arguments[1];
  if (command == "--help" || command == "-h" || command == "help") return PrintUsage(stdout);
  if (command == "--version") return std::fputs(VersionText, stdout) < 0 ? 1 : 0;
  const std::vector<std::string> args(arguments.begin() + 2, arguments.end());
  if (command == "fetch") return Fetch(args);
  if (command == "catalog") return PrintCatalog(args);
  // The built-in partner host is passed in as the default that --partner can replace.
  if (command == "check") return tools::Check(args, OSTREL_PARTNER_HOST);
  if (command == "keygen") return tools::Keygen(args);
  if (command == "sign") return tools::Sign(args);
  if (command == "verify") return tools::Verify(args);
  return UsageError();
}
