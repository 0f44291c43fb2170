// Folder texts that end in ".." components, resolved in the text itself.
#pragma once

#include <string>
#include <string_view>

namespace package {

// `folder` without its trailing "\.." or "/.." components, each taking the name before it with
// it: "D\Upload\vlift_x\.." is "D\Upload". Windows resolves such a path in its text, whereas POSIX
// resolves it through the folder on disk, which may be gone by then; resolving it here gives the
// same file on both. A root or drive stays ("/x/.." is "/", "C:\x\.." is "C:\"), a relative name
// with nothing before it becomes "."; a ".." that has no plain name before it (a root, a drive,
// ".", another "..") is left as it is. Both "\" and "/" count as separators.
std::string ResolveTrailingParentSteps(std::string_view folder);

}  // namespace package
