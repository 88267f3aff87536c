#pragma once
// Reading files that come from outside (a file the user chose): only from the local file
// system and only regular files, so that a name can neither reach the network nor make a
// read that never ends (a device, a pipe).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// True when the path names a URL ("http://...", "file:..."): a scheme of two or more
// characters before a colon. A Windows drive letter ("C:") is one character.
bool isUrlPath(const std::string& path);

// Opens a regular file of the local file system for reading and answers its descriptor (the
// caller closes it), or -1 with the reason in *error: kErrorInvalidArgument for an empty path,
// a URL or anything but a regular file, else the system's reason. A pipe is not waited on.
int openLocalFile(const std::string& path, uint32_t* error);

// Reads the whole of an open file into out, at most maxBytes of it: kErrorFileTooLarge when
// there is more, kErrorReadFault when reading fails. The file is read to its end, whatever
// size it reported when opened.
uint32_t readLocalFile(int fd, size_t maxBytes, std::vector<char>& out);

}  // namespace platform
