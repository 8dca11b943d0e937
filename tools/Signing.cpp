// Key pairs and signatures for publishers of new program versions.
#include "tools/Signing.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "tools/CommandLine.h"
#include "update/Signature.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>

namespace ostrel::tools {

namespace {

// The usage of the one command that was given wrongly.
int Usage(const char* command) {
  std::cerr << "usage: ostrel " << command << "\n";
  return 2;
}

bool AnyOption(const std::vector<std::string>& args) { return std::any_of(args.begin(), args.end(), IsOption); }

// The error names the file it concerns, as every error of ostrel does.
int Failed(const std::exception& e) {
  LogError(e.what());
  return 1;
}

// A sequence number as given: decimal digits, at least 1 (0 is what a build
// without one counts as).
bool ParseSequence(const std::string& text, std::uint64_t& sequence) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // A number past 64 bits gives an error here: 18446744073709551615 is accepted,
  // 18446744073709551616 refused. Leading zeros are harmless, "007" being 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), sequence);
  return error == std::errc() && end == text.data() + text.size() && sequence != NoSequence;
}

std::string SequenceText(std::uint64_t sequence) {
  return sequence == NoSequence ? "no sequence" : "sequence " + std::to_string(sequence);
}

} // namespace

int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 1 || AnyOption(args)) return Usage("keygen KEYFILE");
  try {
    const TKeyPair key = GenerateKeyPair();
    // The file is written before anything is printed, so a public key on standard output has its
    // secret half on disk. A KEYFILE that exists already ends in the catch below and keeps its
    // content.
    WriteKeyFile(args[0], key);
    std::cout << "public key " << KeyHex(key.Public) << "\n";
  } catch (const std::exception& e) {
    return Failed(e);
  }
  return 0;
}

int Sign(const std::vector<std::string>& args) {
  constexpr const char* usage = "sign KEYFILE EXE [--sequence N]";
  std::vector<std::string> files;
  std::uint64_t sequence = NoSequence;
  bool sequenceGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sequence") {
      // The bound is tested before args[i] is read, so a trailing --sequence is a usage error and
      // not a read past the end. A second --sequence is refused too.
      if (++i == args.size() || sequenceGiven || !ParseSequence(args[i], sequence)) return Usage(usage);
      sequenceGiven = true;
    } else if (IsOption(args[i])) {
      return Usage(usage);
    } else {
      files.push_back(args[i]);
    }
  }
  // Only the order of the two names counts, wherever the option stands: "--sequence 7 KEYFILE EXE"
  // leaves the same two files here.
  if (files.size() != 2) return Usage(usage);
  try {
    const TKeyPair key = ReadKeyFile(files[0]);
    // Without --sequence this passes NoSequence, and signing again then drops the number a
    // well-formed block carried before, rather than keeping it.
    SignFile(files[1], key, sequence);
    std::cout << files[1] << ": signed by " << KeyHex(key.Public) << ", "
              << SequenceText(sequence) << "\n";
  } catch (const std::exception& e) {
    return Failed(e);
  }
  return 0;
}

int Verify(const std::vector<std::string>& args) {
  constexpr const char* usage = "verify EXE [--signer OTHER_EXE]";
  std::string file, other;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--signer") {
      if (++i == args.size() || !other.empty()) return Usage(usage);
      other = args[i];
    } else if (IsOption(args[i])) {
      return Usage(usage);
    } else if (file.empty()) {
      file = args[i];
    } else {
      return Usage(usage);
    }
  }
  if (file.empty()) return Usage(usage);

  // A file that can't be opened or read comes back as a status with its Reason, not as an
  // exception, so it takes the "not valid" path and status 1.
  const TSignatureCheck check = CheckSignature(file);
  if (!check.Valid()) {
    std::cout << file << ": not valid: " << check.Reason << "\n";
    return 1;
  }
  if (!other.empty()) {
    // The same tests in the same order as UpdateRefusal, with OTHER_EXE as the running program. It
    // must be valid itself, since its signer is the measure for the other file.
    const TSignatureCheck reference = CheckSignature(other);
    if (!reference.Valid()) {
      std::cout << file << ": not valid: " << other << " names no signer: " << reference.Reason << "\n";
      return 1;
    }
    if (reference.Signer != check.Signer) {
      std::cout << file << ": not valid: signed by " << KeyHex(check.Signer) << ", but " << other << " by "
                << KeyHex(reference.Signer) << "\n";
      return 1;
    }
    // Equal numbers are refused: against a reference of 5, a file with 5 fails and one with 6
    // passes.
    if (!IsLaterBuild(check, reference)) {
      std::cout << file << ": not valid: " << SequenceText(check.Sequence) << " is not later than " << other << "'s "
                << SequenceText(reference.Sequence) << "\n";
      return 1;
    }
  }
  std::cout << file << ": valid, signed by " << KeyHex(check.Signer) << ", " << SequenceText(check.Sequence) << "\n";
  return 0;
}

} // namespace ostrel::tools
