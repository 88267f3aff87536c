#pragma once
// The model space's extension dictionary and its draw order.

#include "draxel/db.h"

// Answers the id of the model-space block's extension dictionary, creating the dictionary
// when the block has none.
Drxl::ErrorStatus getModelSpaceExtensionDictionary(KvDbDatabase* db, KvDbObjectId& dictId);

// Moves the entity below every other entity of model space in the draw order, creating the
// sort-entities table "DRXL_SORTENTS" (and the extension dictionary) when needed.
Drxl::ErrorStatus moveToBottom(KvDbObjectId entityId);
