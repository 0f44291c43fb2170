// Reading submission archives back in the archive tests: with our own reader (on every target)
// and with independent readers where the host has them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pack_test {

// Every member of the zip at `path`, decrypted with `password`, by name; a member that fails to
// read (wrong password, bad CRC) maps to "<unreadable>". Empty when the archive does not open.
std::map<std::string, std::string> ReadAllMembers(const std::string& path,
                                                  const std::string& password);

// Central directory facts of one member, as the zip library reports them.
struct MemberFacts {
  std::uint32_t versionMadeBy = 0;
  std::uint32_t flag = 0;
  std::uint32_t method = 0;
  std::uint32_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t extraSize = 0;
  std::uint32_t commentSize = 0;
  std::uint32_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
};
std::map<std::string, MemberFacts> ReadMemberFacts(const std::string& path);

// A python3 program that checks an archive against the folder it was packed from, through
// Python's zipfile and the raw local headers (see the program's text for what it checks).
// Returns the command line that runs it.
std::string PythonArchiveCheck(const std::string& scriptFolder, const std::string& archive,
                               const std::string& folder, const std::string& password);

}  // namespace pack_test
