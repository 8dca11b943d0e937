// The publisher's release check: every file the player or its browser will
// ask the content server for, fetched with the player's own client and read
// with its own rules.
#include "tools/Check.h"

#include "base/Errors.h"
#include "base/File.h"
#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/Process.h"
#include "catalog/Address.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "net/Http.h"
#include "play/Flash.h"
#include "tools/CatalogRules.h"
#include "tools/CommandLine.h"
#include "update/Signature.h"
#include "update/Updater.h"
#include "update/Version.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <unordered_set>

namespace ostrel::tools {

namespace {

int Usage() {
  std::cerr << "usage: ostrel check [--signer EXE] [--partner HOST] CONTENT_BASE\n";
  return 2;
}

// "n/total" on the terminal's last line, no more often than a person can
// read it; nothing at all when standard error is no terminal.
class TProgress {
public:
  TProgress() : FShown(StandardErrorIsTerminal()), FLast(std::chrono::steady_clock::now()) {}
  ~TProgress() { Clear(); }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Expect(size_t more) { FTotal += more; }
  void Done() {
    ++FDone;
    if (!FShown) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLast < std::chrono::milliseconds(100)) return; // a quick check shows none
    FLast = now;
    std::fprintf(stderr, "\rchecking: %zu of %zu requests", FDone, FTotal);
    std::fflush(stderr);
    FOnScreen = true;
  }
  // Before a line of the report, which must not be mixed into ours.
  void Clear() {
    if (!FOnScreen) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    FOnScreen = false;
  }
  size_t Requests() const { return FDone; }

private:
  bool FShown;
  bool FOnScreen = false;
  size_t FDone = 0, FTotal = 0;
  std::chrono::steady_clock::time_point FLast;
};

bool IsJpeg(const std::string& body) { return body.starts_with("\xFF\xD8\xFF"); }

// The three signatures a swf file begins with: plain, zlib and LZMA.
bool IsSwf(const std::string& body) {
  return body.starts_with("FWS") || body.starts_with("CWS") || body.starts_with("ZWS");
}

// One request of a pipelined run: what it is, for the report, and what its
// body must be.
struct TRequest {
  std::string Address;
  std::string What;  // "thumbnail", "game page", ...
  std::string Entry; // row and name, or empty for a file of the whole server
  std::function<std::string(const std::string& body)> BodyProblem; // empty text: fine
};

class TChecker {
public:
  TChecker(std::string base, std::string partnerHost, std::string signer)
      : FBase(std::move(base)), FPartnerHost(std::move(partnerHost)), FSigner(std::move(signer)) {}

  int Run() {
    const bool haveCatalog = FetchCatalog();
    std::vector<TRequest> thumbnails, pages;
    if (haveCatalog) {
      ReportCatalogWarnings();
      Collect(thumbnails, pages);
    }
    TRequest version{FBase + "version.txt", "version file", "", [this](const std::string& body) {
                       FVersion = ReadVersionFile(body);
                       FHaveVersion = true;
                       return std::string();
                     }};
    pages.push_back({AdvertisementAddress(FBase), "advertisement page", "", {}});
    pages.push_back(std::move(version));
    FProgress.Expect(thumbnails.size() + pages.size() + 1); // and the partner notice
    FetchAll(thumbnails, MaxThumbnailBody);
    FetchAll(pages, MaxTextBody);
    if (FHaveVersion) CheckVersion();
    NotifyPartner();

    FProgress.Clear();
    std::cout << "ostrel check " << FBase << ": " << FEntries << (FEntries == 1 ? " entry, " : " entries, ")
              << FProgress.Requests() << " requests, ";
    if (FProblems == 0)
      std::cout << "no problems\n";
    else
      std::cout << FProblems << (FProblems == 1 ? " problem\n" : " problems\n");
    std::cout.flush();
    return FProblems == 0 && std::cout ? 0 : 1;
  }

private:
  // "<what> <address>: [<entry>: ]<problem>", one line whatever the texts hold.
  void Report(const std::string& what, const std::string& address, const std::string& entry, const std::string& problem) {
    FProgress.Clear();
    std::cout << OneLine(what + " " + address + ": " + (entry.empty() ? "" : entry + ": ") + problem) << "\n";
    std::cout.flush();
    ++FProblems;
  }

  bool FetchCatalog() {
    const std::string address = FBase + "info.txt";
    FProgress.Expect(1);
    std::string bytes;
    try {
      FClient.Get(address, bytes);
    } catch (const std::exception& e) {
      FProgress.Done();
      Report("catalog", address, "", e.what());
      return false;
    }
    FProgress.Done();
    FInfo.Load(bytes);
    FEntries = FInfo.Count();
    return true;
  }

  void ReportCatalogWarnings() {
    for (const TCatalogWarning& w : CatalogWarnings(FInfo)) {
      if (w.About == TCatalogWarning::EAbout::Thumbnail)
        Report("thumbnail", FBase + w.Thumbnail, "", w.Text);
      else
        Report("catalog", FBase + "info.txt", "", w.Text);
    }
  }

  // Each thumbnail and game page once, named by the first entry that has it,
  // as the player asks for them: the thumbnail by its name, the page by the
  // entry's game address.
  void Collect(std::vector<TRequest>& thumbnails, std::vector<TRequest>& pages) {
    std::unordered_set<std::string> seenThumbnails, seenPages;
    for (int row = 0; row < FInfo.Count(); ++row) {
      const std::string name(FInfo.Name(row));
      const std::string value = FInfo.Value(name);
      const std::string entry = RowName(FInfo, row);
      const std::string thumbnail = FBase + ThumbnailName(value);
      if (seenThumbnails.insert(thumbnail).second)
        thumbnails.push_back({thumbnail, "thumbnail", entry, [](const std::string& body) {
                                return IsJpeg(body) ? std::string() : std::string("not a JPEG picture");
                              }});
      const std::vector<std::string> tokens = EntryTokens(value);
      if (tokens.empty() || tokens[0].empty()) continue; // warned: no game file
      const std::string page = GameAddress(FBase, name, tokens[0]);
      if (!seenPages.insert(page).second) continue;
      TRequest request{page, "game page", entry, {}};
      // The player fetches a swf itself and hands it to Ruffle.
      if (IsFlashGame(tokens[0]))
        request.BodyProblem = [](const std::string& body) {
          return IsSwf(body) ? std::string() : std::string("not a Flash movie (no FWS, CWS or ZWS signature)");
        };
      pages.push_back(std::move(request));
    }
  }

  // Pipelined as the player fetches its thumbnails; a run ends at a failed
  // request, which is reported, and the next run goes on after it.
  void FetchAll(const std::vector<TRequest>& requests, std::uint64_t maxBody) {
    size_t next = 0;
    while (next < requests.size()) {
      std::vector<std::string> addresses;
      for (size_t i = next; i < requests.size(); ++i) addresses.push_back(requests[i].Address);
      size_t handed = 0;
      try {
        FClient.GetPipelined(addresses, [&](size_t k, std::string& body) {
          const TRequest& r = requests[next + k];
          ++handed;
          FProgress.Done();
          if (!r.BodyProblem) return;
          std::string problem;
          try {
            problem = r.BodyProblem(body);
          } catch (const std::exception& e) {
            problem = e.what();
          }
          if (!problem.empty()) Report(r.What, r.Address, r.Entry, problem);
        }, maxBody);
        return;
      } catch (const std::exception& e) {
        const TRequest& failed = requests[next + handed];
        FProgress.Done();
        Report(failed.What, failed.Address, failed.Entry, e.what());
        next += handed + 1;
      }
    }
  }

  // The two lines, then the download as the player would take it.
  void CheckVersion() {
    const std::string address = FBase + "version.txt";
    if (FVersion.Lines.empty()) {
      Report("version file", address, "", "no line 1 (the version): a player that has a version.txt fails at every start");
      return;
    }
    if (FVersion.Lines.size() < 2 || FVersion.Lines[1].empty()) {
      Report("version file", address, "", "no line 2 (the address of the new program): every update fails");
      return;
    }
    const std::string download = FVersion.Lines[1];
    FProgress.Expect(1);
    std::string path;
    std::error_code error;
    // The overload that reports rather than throws: a TMPDIR that is no folder is a report line, not a crash.
    const std::string folder = Utf8Path(std::filesystem::temp_directory_path(error));
    TFile file = error ? TFile() : TFile::CreateTemporary(folder, TFileAccess::Private, path, error);
    if (error) {
      FProgress.Done();
      Report("download", download, "", "cannot make a temporary file: " + error.message());
      return;
    }
    TSignatureCheck next;
    try {
      // Bounded as the player bounds it: a larger one fails there too.
      FClient.Get(
          download,
          [&file](const char* data, size_t size) {
            if (const std::error_code failure = file.Write(data, size))
              throw EFileError("Cannot write the download to a temporary file. " + failure.message());
          },
          UpdateMaxSize);
      next = CheckSignature(path);
    } catch (const std::exception& e) {
      file.Close();
      RemoveFile(path);
      FProgress.Done();
      Report("download", download, "", e.what());
      return;
    }
    file.Close();
    RemoveFile(path);
    FProgress.Done();
    if (!next.Valid()) {
      Report("download", download, "", UpdateRefusal(next, next)); // no player takes it, whatever its signer
      return;
    }
    if (FSigner.empty()) return; // valid; whose key it carries only a program to compare with can say
    const TSignatureCheck own = CheckSignature(FSigner);
    if (!own.Valid()) {
      Report("signer", FSigner, "", "not validly signed, so it accepts no update: " + own.Reason);
      return;
    }
    if (const std::string refusal = UpdateRefusal(own, next); !refusal.empty())
      Report("download", download, "",
             next.Signer != own.Signer ? refusal + " than " + FSigner
                                       : "the download is no later build than " + FSigner + " (sequence " +
                                             std::to_string(next.Sequence) + ", its " + std::to_string(own.Sequence) + ")");
  }

  // Once, with the first game's name, as a game start sends it.
  void NotifyPartner() {
    const std::string address = PartnerNoticeAddress(FPartnerHost, FInfo.Count() > 0 ? FInfo.Name(0) : "");
    try {
      FClient.GetText(address);
    } catch (const std::exception& e) {
      FProgress.Done();
      Report("partner endpoint", address, "", std::string(e.what()) + ": every game start fails");
      return;
    }
    FProgress.Done();
  }

  const std::string FBase, FPartnerHost, FSigner;
  THttpClient FClient;
  TProgress FProgress;
  TCatalog FInfo;
  int FEntries = 0;
  TVersionFile FVersion;
  bool FHaveVersion = false;
  int FProblems = 0;
};

} // namespace

int Check(const std::vector<std::string>& args, const std::string& partnerHost) {
  std::string base, signer, partner = partnerHost;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--signer" || args[i] == "--partner") {
      if (i + 1 == args.size()) return Usage();
      std::string& value = args[i] == "--signer" ? signer : partner;
      value = args[++i];
    } else if (IsOption(args[i])) {
      return Usage();
    } else if (base.empty()) {
      base = args[i];
    } else {
      return Usage();
    }
  }
  if (base.empty()) return Usage();
  if (!base.ends_with('/')) base += '/';
  // An address the player's client would not fetch is a wrong command line.
  try {
    ParseHttpAddress(base);
  } catch (const std::exception& e) {
    LogError(e.what());
    return 2;
  }
  return TChecker(base, partner, signer).Run();
}

} // namespace ostrel::tools
