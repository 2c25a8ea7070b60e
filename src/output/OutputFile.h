#pragma once

#include <string>

// A file written under a temporary name in its own folder and renamed to its name once
// complete, so that nobody finds it half written under that name. A name that exists as
// something other than a regular file or folder (a device, a pipe) is written directly.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be made (a missing or unwritable folder, a folder by
    // that name).
    bool Create(const std::string& path);
    int Fd() const { return fd; }
    // Closes the file and gives it its name; false when either fails (the temporary file
    // is then deleted).
    bool Commit();
    // Closes the file and deletes the temporary one; true when one was deleted.
    bool Discard();

private:
    std::string path;
    std::string temporary;  // empty when writing directly
    int fd = -1;
};

// Folder and last component of a path ("a/b" gives "a" and "b", "b" gives "." and "b").
void SplitPath(const std::string& path, std::string* folder, std::string* name);
