#pragma once
// Testing API of saving a drawing: this host writes no drawing file, but what watches saves
// hears the save begin, as in the running host.

#include "draxel/documents.h"

namespace draxel_testing {

// Tells the editor reactors that the document's drawing is about to be saved under its file
// name; false for a document that is not open.
DRAXEL_API bool saveDocument(KvApDocument* doc);

}  // namespace draxel_testing
