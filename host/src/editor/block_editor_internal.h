#pragma once
// Host internals of the block editor: the user entering, setting aside, taking up again and
// leaving it, and its reactors.

#include <cstddef>

namespace draxel_host {

bool enterBlockEditor();
bool pauseBlockEditor();
bool resumeBlockEditor();
bool exitBlockEditor();
size_t blockEditorReactorCount();

}  // namespace draxel_host
