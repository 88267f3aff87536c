// Any bytes as a KMZ archive: its "doc.kml" is extracted within the cap or not at all, and
// the reading leaves no temporary file behind, whatever happened.

#include <cstdlib>

#include "dialog/kml_reader.h"
#include "fuzz_files.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::writeInput(data, size, ".kmz");
    std::vector<char> bytes;
    const bool extracted = KvGeoKmlReader::extractDocKml(path, bytes);
    if (!extracted && !bytes.empty()) std::abort();
    if (bytes.size() > KvGeoKmlReader::kMaxKmlBytes) std::abort();
    KvGeoKmlReader reader(true);
    const int read = reader.load(platform::fromUtf8(path), 1);
    if (read == 1 && !extracted) std::abort();
    fuzz::requireEmptyTemporaryFolder();
    return 0;
}
