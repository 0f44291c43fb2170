// Zip64 forms of small zips, for reading tests that need no files of 4 GiB: the same members with
// their sizes and local header offsets moved into the zip64 extra field of the central directory
// (0xFFFFFFFF left in the 32-bit fields), and a zip64 end record with its locator before the end
// record.
#pragma once

#include <string>

namespace testing_support {

struct Zip64Form {
  bool uncompressedSize = true;  // which values move into the zip64 field
  bool compressedSize = true;
  bool localHeaderOffset = true;
  bool zip64Field = true;  // false: the values are marked, but the field is left out
};

// `zip` (the bytes of an archive without a comment) in the zip64 form.
std::string ToZip64Form(const std::string& zip, const Zip64Form& form = {});

}  // namespace testing_support
