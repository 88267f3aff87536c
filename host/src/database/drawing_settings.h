#pragma once
// Host internals of the values a drawing keeps: its tables made with it, the system variables
// that show the working drawing's values, and its UCS.

#include <optional>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/sysvars.h"

namespace draxel_host {

// Gives a new database its layer table with layer "0" and its text-style table with
// "Standard", both current.
void createDrawingTables(KvDbDatabase& db);
// "ANGBASE", "ANGDIR" and "DBMOD" show the working drawing's values: false for another name
// or without a drawing.
bool readDrawingVariable(const KvString& name, KvResBuf& value);
// Writes such a value into the working drawing: RTNORM, RTERROR for a value of the wrong type;
// nothing (no value) for another name or without a drawing.
std::optional<int> writeDrawingVariable(const KvString& name, const KvResBuf& value);
// A typed angle (radians, from "ANGBASE" in the sense of "ANGDIR") as the direction it names
// (counterclockwise from X), and back.
double typedAngleToDirection(double typedRadians);
double directionToTypedAngle(double directionRadians);
// The current UCS of a drawing (identity for none).
KvGeMatrix3d ucsToWorldOf(KvDbDatabase* db);

}  // namespace draxel_host
