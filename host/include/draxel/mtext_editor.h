#pragma once
// The host's in-place text editor: the user types a multi-line text where it sits in the
// current viewport.

#include <cstdint>

#include "draxel/mtext.h"

// What the editor is told, in the structure's order. The values are the host editor's own
// business; this host's editor records them and reads none.
struct IPESettings {
    uint32_t structureVersion = 0;
    uint32_t reserved = 0;
    int16_t attachment = 0;
    uint8_t flowDirection = 0;
    uint32_t flags = 0;
    double width = 0, height = 0, depth = 0;
    double widthFactor = 0;
    double obliqueAngle = 0, tracking = 0;
    uint32_t columns = 0;
    KvString caption;
    uint32_t options[11] = {};
    // Windows colour values: red in the lowest byte, then green, then blue.
    uint32_t backgroundColor = 0, textColor = 0, frameColor = 0, selectionColor = 0, cursorColor = 0;
    int16_t frameStyle = 0;
    uint32_t frameInset = 0, rulerHeight = 0, rulerFlags = 0;
};

// Lets the user edit the text in place. Answers 1 when the user accepted (the text then holds
// what was typed), 0 when the editor was cancelled (the text is unchanged), -1 for a null text.
// inPlace asks for the editor on the text itself rather than a dialog; only that is offered.
DRAXEL_API int kvEditMTextInteractive(KvDbMText* mtext, bool inPlace, IPESettings* settings);
