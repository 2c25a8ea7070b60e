#pragma once

#include <cstddef>
#include <string>

// A file written under a temporary name in its own folder and renamed to its name once
// complete, so that nobody finds it half written under that name and an earlier file of
// that name stays as it was until then. A name that is a symbolic link is written where
// the link leads (the temporary file beside the link's target). A name that exists as
// something other than a regular file or folder (a device, a pipe) is written directly.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be made (a missing or unwritable folder, a folder by
    // that name); Error() says why.
    bool Create(const std::string& path);
    int Fd() const { return fd; }
    // Closes the file and gives it its name; false when either fails (the temporary file
    // is then deleted; Error() says why).
    bool Commit();
    // Closes the file and deletes the temporary one; true when one was deleted.
    bool Discard();
    // The system's error number (errno) of the last Create or Commit that failed.
    int Error() const { return error; }

private:
    std::string path;       // where the file ends up: the name, its links followed
    std::string temporary;  // empty when writing directly
    int fd = -1;
    int error = 0;
};

// Writes all `size` bytes onto the file descriptor, however many calls it takes; false when
// a call fails (errno says why).
bool WriteAll(int fd, const void* data, size_t size);

// Folder and last component of a path ("a/b" gives "a" and "b", "b" gives "." and "b").
void SplitPath(const std::string& path, std::string* folder, std::string* name);

// The name a path leads to: while its last component is a symbolic link, the link's
// target (a relative one taken from the link's folder). A link to nothing gives the name it
// points to; a loop of links gives the name where following stopped.
std::string FollowLinks(const std::string& path);

// Logs "<what> <path>" as an error and, when errorNumber is not 0, the system's reason on
// the next line.
void LogFileError(const std::string& what, const std::string& path, int errorNumber);
