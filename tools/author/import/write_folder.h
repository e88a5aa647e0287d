#pragma once
// Writing an imported test folder as one step: the new test is written
// whole into a new hidden folder beside the target, and only then takes the
// target's place, by one rename (or an exchange of the two folders with
// renameat2's RENAME_EXCHANGE when the target exists). A failure at any
// point leaves the target exactly as it was and removes the new folder.
//
// When the target exists, the files of the old folder that the import does
// not write (the teacher's notes, other pictures, subfolders) are carried
// over into the new folder first, as hard links where the file system
// allows and as copies elsewhere; the old test.toml and the pictures the
// import writes anew are what is replaced.

#include <filesystem>
#include <string>
#include <vector>

#include "import.h"

namespace kv::authorimport {

struct FolderWriteResult {
    bool ok = false;
    std::string file;  // on failure: the file or folder the reason is about
    std::string why;   // on failure: the reason, with the system's own words
    // Said after the import's last line: what the author should know.
    std::vector<std::string> notes;
};

// Writes `files` (test.toml last) as the folder `out`. An existing folder
// is replaced only when `replace` is given or it holds no test.toml.
FolderWriteResult WriteTestFolder(const std::filesystem::path& out, const std::vector<OutputFile>& files,
                                  bool replace);

}  // namespace kv::authorimport
