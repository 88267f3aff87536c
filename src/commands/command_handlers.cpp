/*
 * Puts a thin gate in front of the command bodies: most handlers first check that the drawing's
 * coordinate system suits live maps, and print a message and stop when it does not. The location
 * commands run on a KvGeoLocationCommand created on the stack, so no location state passes from
 * one run to the next. The two entries that set a location skip the gate, since a drawing without
 * a usable system must still be able to get one. GeoRemove only asks that there is some coordinate
 * system.
 */
#include "commands/command_handlers.h"

#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel/undo.h"
#include "commands/geo_location_command.h"
#include "commands/live_map_commands.h"
#include "commands/map_image_command.h"
#include "commands/marker_commands.h"
#include "mapimage/map_image_update.h"
#include "util/host/cs_helpers.h"
#include "util/module/module_strings.h"

namespace {

constexpr unsigned kNoLocationForRemove = 2508;
constexpr unsigned kNoLocationForLiveMap = 2484;

// CMDACTIVE's bit for a script running the command.
constexpr int kCmdActiveScript = 0x20;

// Every command except GEOGRAPHICLOCATION and GEOREMOVE needs a system live maps can use.
bool checkLiveMapSystem() {
    if (isCurrentCoordinateSystemSupported()) return true;
    printResourceString(kNoLocationForLiveMap);
    return false;
}

// Widens a real, short or long variable to double. A failed read or another result type gives
// false and leaves value untouched.
bool readNumber(const wchar_t* name, double& value) {
    KvResBuf rb;
    if (kvedGetVar(name, &rb) != RTNORM) return false;
    switch (rb.restype) {
        case RTREAL: value = rb.rreal; return true;
        case RTSHORT: value = rb.rint; return true;
        case RTLONG: value = rb.rlong; return true;
        default: return false;
    }
}

// The marker commands echo the marker size before their body runs.
void runMarkerCommand(void (*body)()) {
    if (!checkLiveMapSystem()) return;
    echoMarkerSize();
    body();
}

}  // namespace

void echoMarkerSize() {
    double size = 0;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!readNumber(L"GEOMARKPOSITIONSIZE", size) || !(size > 0.0)) return;
    double echo = 0;
    // With "CMDECHO" at 1 the size is printed at once. Otherwise only a running script silences
    // it: "CMDACTIVE" 1 has no 0x20 bit and prints, 33 (0x21) has it and does not.
    if (!readNumber(L"CMDECHO", echo) || echo != 1) {
        double active = 0;
        if (!readNumber(L"CMDACTIVE", active) || (static_cast<int>(active) & kCmdActiveScript)) return;
    }
    kvutPrintf(L"\n%s=%.16q0\n", L"GEOMARKPOSITIONSIZE", size);
}

// A run that changed nothing (cancelled, refused, failed) is no step to undo.
extern "C" MAPPIX_EXPORT void GeoGraphicLocation() {
    KvGeoLocationCommand command;
    if (command.setGeoLocation(nullptr, true) != 1) kvedOmitEmptyUndoStep();
}

extern "C" MAPPIX_EXPORT void GeoGraphicLocationEx(KvWindowHandle parent) {
    KvGeoLocationCommand command;
    command.setGeoLocation(parent, true);
}

void GeoRemove() {
    if (!hasGeoCoordinateSystem()) {
        printResourceString(kNoLocationForRemove);
        return;
    }
    KvGeoLocationCommand command;
    command.removeGeoLocation();
}

void GeoMap() {
    if (checkLiveMapSystem()) selectLiveMapType();
}

void GeoLocateMe() {
    if (checkLiveMapSystem()) toggleShowLocation();
}

void GeoMarkPosition() { runMarkerCommand(&selectMarkerPosition); }

void GeoMarkLatLong() { runMarkerCommand(&markLatLong); }

void GeoMarkMe() { runMarkerCommand(&markCurrentLocation); }

void GeoMarkPoint() { runMarkerCommand(&markPoint); }

void GeoReorientMarker() {
    if (!checkLiveMapSystem()) return;
    KvGeoLocationCommand command;
    command.reorientMarker();
}

void GeoMapImage() {
    // A refused gate and a failed image both end here, so neither leaves an empty step in the undo
    // list.
    if (!checkLiveMapSystem() || !createMapImage()) kvedOmitEmptyUndoStep();
}

void GeoMapImageUpdate() {
    if (!checkLiveMapSystem()) return;
    KvGeoMapImageUpdateCmd command;
    command.execute(false);
}

void GeoMapImageUpdateCommandLine() {
    if (!checkLiveMapSystem()) return;
    KvGeoMapImageUpdateCmd command;
    command.execute(true);
}
