#pragma once
// What the file-reading targets share: a private folder for the input file and a private
// temporary folder (TMPDIR) that must be empty again after every input.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes the two folders once and points TMPDIR at the temporary one.
void setUpFolders();
// Writes the input to the one input file (named with the extension) and answers its path.
const std::string& writeInput(const uint8_t* data, size_t size, const char* extension);
// Stops the run (a finding) when the temporary folder is not empty.
void requireEmptyTemporaryFolder();

}  // namespace fuzz
