/*
 * Reads a packed archive back for the tests in three independent ways. ReadAllMembers and
 * ReadMemberFacts each open the zip through minizip with archive::ZipFileFunctions and walk the
 * central directory from the first member to the last. Each closes its handle before returning, so
 * they share no state and may be called in any order. ReadAllMembers reads and decrypts every
 * member through ZipMemberReader, while ReadMemberFacts only copies the directory fields.
 * PythonArchiveCheck writes the embedded Python checker to a folder and returns a shell command,
 * which the caller runs afterwards.
 */
#include "archive/pack_test_support.h"

#include <minizip/unzip.h>

#include "archive/zip_file_access.h"
#include "archive/zip_member_reader.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace pack_test {
namespace {

// Checks, for every file directly in the folder, that the archive holds a member of that name
// (UTF-8, flag bit 11 clear) whose data reads back equal with the password; that there are no
// other members; and that each member has flag 1 only, method 8, version made by 0 on system 0,
// no extra field, no comment, attributes 0, the last-write time (UTC fields) as its time stamp,
// and a local header with the same flag, method, CRC and sizes and no extra field (no data
// descriptor). Exits non-zero, naming the fault, when anything differs.
constexpr char kCheckScript[] = R"PY(
import os, struct, sys, time, zipfile
archive, folder, password = sys.argv[1], sys.argv[2], sys.argv[3].encode()
def fail(text):
    print("archive check failed:", text)
    sys.exit(1)
expected = {}
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    if os.path.isfile(path):
        expected[name] = path
raw = open(archive, "rb").read()
with zipfile.ZipFile(archive) as z:
    infos = z.infolist()
    names = []
    for info in infos:
        # Without bit 11 zipfile decodes names as cp437; the stored bytes are UTF-8.
        name = info.filename.encode("cp437").decode("utf-8")
        names.append(name)
        if info.flag_bits != 1: fail("%s: flag %#x" % (name, info.flag_bits))
        if info.compress_type != 8: fail("%s: method %d" % (name, info.compress_type))
        if info.create_version != 0 or info.create_system != 0:
            fail("%s: made by %d/%d" % (name, info.create_system, info.create_version))
        if info.extra != b"": fail("%s: extra field %r" % (name, info.extra))
        if info.comment != b"": fail("%s: comment" % name)
        if info.internal_attr != 0 or info.external_attr != 0: fail("%s: attributes" % name)
        if name not in expected: fail("unexpected member %r" % name)
        data = open(expected[name], "rb").read()
        if z.read(info, pwd=password) != data: fail("%s: data differs" % name)
        if info.file_size != len(data): fail("%s: size" % name)
        t = time.gmtime(os.stat(expected[name]).st_mtime)
        stamp = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
        if info.date_time != stamp: fail("%s: time %r, file %r" % (name, info.date_time, stamp))
        if info.file_size == 0 and info.compress_size != 12 + 2:
            fail("%s: empty member holds %d bytes" % (name, info.compress_size))
        o = info.header_offset
        (sig, _, flag, method, _, _, crc, csize, usize, nlen, xlen) = struct.unpack(
            "<IHHHHHIIIHH", raw[o:o + 30])
        if sig != 0x04034b50: fail("%s: no local header" % name)
        if flag != 1 or method != 8 or xlen != 0: fail("%s: local header flag/method/extra" % name)
        if (crc, csize, usize) != (info.CRC, info.compress_size, info.file_size):
            fail("%s: local header sizes" % name)
        if raw[o + 30:o + 30 + nlen].decode("utf-8") != name: fail("%s: local name" % name)
    if sorted(names) != sorted(expected): fail("members %r, files %r" % (names, sorted(expected)))
print("ok")
)PY";

}  // namespace

// The result is keyed by name. When two members share a name, the later member's bytes replace the
// earlier one's.
std::map<std::string, std::string> ReadAllMembers(const std::string& path,
                                                  const std::string& password) {
  std::map<std::string, std::string> members;
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  unzFile zip = unzOpen2_64(path.c_str(), &functions);
  // A null handle gives the empty map, the same result as an archive with no members.
  if (zip == nullptr) return members;
  // The walk ends at the end of the list or at the first error from unzGoToNextFile, keeping the
  // members found so far.
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024] = {};
    unz_file_info64 info{};
    // A failed info read also ends the walk early and returns what was collected.
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    // The reader works on the zip's current member, so a new one is made for each step of the
    // walk.
    archive::ZipMemberReader reader(zip, path);
    std::string bytes;
    // read starts at -1 so that a member whose Open fails keeps that value and counts as
    // unreadable.
    int read = -1;
    if (reader.Open(password)) {
      char buffer[65536];
      while ((read = reader.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, read);
    }
    // Only a final Read of 0, the clean end, keeps the bytes. A negative Read, or a failed Open
    // leaving -1, gives "<unreadable>" even if some bytes were already appended.
    members[name] = read == 0 ? bytes : "<unreadable>";
  }
  // Every path that opened the zip reaches this close. The early return happens only when nothing
  // was opened.
  unzClose(zip);
  return members;
}

std::map<std::string, MemberFacts> ReadMemberFacts(const std::string& path) {
  std::map<std::string, MemberFacts> facts;
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  unzFile zip = unzOpen2_64(path.c_str(), &functions);
  if (zip == nullptr) return facts;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    // facts[name] reuses an existing entry, so a duplicate name overwrites the earlier member's
    // fields.
    MemberFacts& f = facts[name];
    // minizip reports these fields in wider integers. The central directory stores at most 32 bits
    // for each of them, so the casts lose nothing.
    f.versionMadeBy = static_cast<std::uint32_t>(info.version);
    f.flag = static_cast<std::uint32_t>(info.flag);
    f.method = static_cast<std::uint32_t>(info.compression_method);
    f.dosDate = static_cast<std::uint32_t>(info.dosDate);
    f.crc = static_cast<std::uint32_t>(info.crc);
    // The sizes keep minizip's full 64-bit values.
    f.compressedSize = info.compressed_size;
    f.size = info.uncompressed_size;
    f.extraSize = static_cast<std::uint32_t>(info.size_file_extra);
    f.commentSize = static_cast<std::uint32_t>(info.size_file_comment);
    f.internalAttributes = static_cast<std::uint32_t>(info.internal_fa);
    f.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
  }
  unzClose(zip);
  return facts;
}

std::string PythonArchiveCheck(const std::string& scriptFolder, const std::string& archive,
                               const std::string& folder, const std::string& password) {
  // The script is rewritten on each call, replacing any earlier copy. The folder must therefore be
  // writable, and the returned command must run after this call.
  const std::string script = scriptFolder + "/check_archive.py";
  testing_support::WriteFileBytes(testing_support::Utf8Path(script), kCheckScript);
  using testing_support::ShellQuote;
  // Each argument is shell-quoted so that paths or passwords with spaces or quotes arrive as
  // single sys.argv entries, in the order the script reads them: archive, folder, password.
  return "python3 " + ShellQuote(script) + " " + ShellQuote(archive) + " " + ShellQuote(folder) +
         " " + ShellQuote(password);
}

}  // namespace pack_test
