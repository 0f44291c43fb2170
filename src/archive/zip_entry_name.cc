#include "archive/zip_entry_name.h"

#include <algorithm>

#include "platform/text.h"

namespace archive {
namespace {

// The shortened path, or false. Positions count UTF-16 code units, like the Windows path texts
// this rule was made for.
bool DropRoot(std::u16string& path) {
  if (path.size() < 3) return false;
  if (path[1] == u':') {
    path.erase(0, 3);
    return true;
  }
  if (path.size() < 4 || path[0] != u'\\' || path[1] != u'\\') return false;
  const std::size_t serverEnd = path.find(u'\\', 3);
  if (serverEnd == std::u16string::npos) return false;
  const std::size_t shareEnd = path.find(u'\\', serverEnd + 1);
  if (shareEnd == std::u16string::npos) return false;
  path.erase(0, shareEnd + 1);
  return true;
}

}  // namespace

bool MakeZipEntryName(std::string& path) {
  std::u16string wide = platform::Utf8ToUtf16(path);
  const bool shortened = DropRoot(wide);
  if (shortened) path = platform::Utf16ToUtf8(wide);
  std::replace(path.begin(), path.end(), '\\', '/');
  return shortened;
}

}  // namespace archive
