/*
 * Asks the user for a location point and a north direction, and subdivides polygon edges. Picks
 * arrive in the current UCS and are converted to world before they are used. North is measured
 * clockwise from +Y in degrees, whereas the angle prompt works in radians counter-clockwise from
 * +X, so promptNorthDirection converts both ways. Its keyword branch uses pickDirection and
 * northOfDirection instead.
 */
#include "util/host/location_prompts.h"

#include <cmath>
#include <numbers>

#include "draxel/editor.h"
#include "draxel/ucs.h"
#include "draxel/units.h"
#include "util/module/module_strings.h"

namespace {

constexpr unsigned kLocationPointPrompt = 2428;
constexpr unsigned kNorthAnglePrompt = 2429;
constexpr unsigned kFirstPointPrompt = 2430;
constexpr unsigned kSecondPointPrompt = 2431;

constexpr int kStepsPerEdge = 9;

KvString linearText(double value) {
    wchar_t buffer[128] = {};
    if (kvdbRToS(value, -1, -1, buffer, 128) != RTNORM) return {};
    return buffer;
}

// North as the angle from the picked direction, laid into the ground plane, to the plane's
// reference direction (+Y for up = +Z), counter-clockwise about up; false when the picks
// give no direction in the plane.
bool northOfDirection(const KvGeVector3d& d, const KvGeVector3d& up, double& north) {
    const KvGeVector3d n = up.normal();
    // Removes the part of the direction along up. A vertical pick leaves a zero vector, which the
    // length test refuses, as it does two equal points.
    const KvGeVector3d inPlane = d - n * d.dotProduct(n);
    if (inPlane.length() <= gTol.equalPoint) return false;
    const KvGeVector3d reference = n.crossProduct(n.perpVector());
    // With up = +Z and reference +Y, a pick towards +X gives sine 1 and cosine 0, so 90 degrees;
    // one towards -X gives -90, which becomes 270 below.
    const double sine = inPlane.crossProduct(reference).dotProduct(n);
    const double cosine = inPlane.dotProduct(reference);
    double degrees = std::atan2(sine, cosine) * 180.0 / std::numbers::pi;
    if (degrees < 0) degrees += 360.0;
    north = degrees;
    return true;
}

// Two points in the current UCS, converted to world.
int pickDirection(KvGeVector3d& direction) {
    KvGePoint3d first, second;
    if (kvedGetPoint(nullptr, loadResourceString(kFirstPointPrompt).c_str(), first) != RTNORM) return RTCAN;
    kvedInitGet(KvEdInit::kDashedLine, nullptr);
    if (kvedGetPoint(&first, loadResourceString(kSecondPointPrompt).c_str(), second) != RTNORM) return RTCAN;
    KvGePoint3d firstWorld, secondWorld;
    if (!kvdbUcs2Wcs(first, firstWorld) || !kvdbUcs2Wcs(second, secondWorld)) return RTCAN;
    direction = secondWorld - firstWorld;
    return RTNORM;
}

}  // namespace

// The arrays must be different objects, since out is cleared before polygon is read. An edge from
// x = 0 to x = 9 gives 0, 1, up to 8; the 9 comes from the next edge. An empty polygon gives an
// empty result.
void densifyPolygon(const KvArray<KvGePoint3d>& polygon, KvArray<KvGePoint3d>& out) {
    const size_t n = polygon.size();
    out.clear();
    out.reserve(n * kStepsPerEdge);
    for (size_t i = 0; i < n; ++i) {
        const KvGePoint3d& from = polygon[i];
        // The modulo joins the last point back to the first, closing the polygon.
        const KvGeVector3d step = (polygon[(i + 1) % n] - from) / kStepsPerEdge;
        for (int j = 0; j < kStepsPerEdge; ++j) out.push_back(from + step * j);
    }
}

bool promptLocationPoint(KvGePoint3d& p) {
    const KvString current = linearText(p.x) + L", " + linearText(p.y) + L", " + linearText(p.z);
    const KvString prompt = kvutFormat(loadResourceString(kLocationPointPrompt).c_str(), current.c_str());
    KvGePoint3d picked;
    const int status = kvedGetPoint(nullptr, prompt.c_str(), picked);
    if (status == RTCAN) return false;
    // A status that is neither a cancel nor a pick leaves p alone and still counts as an answer.
    if (status == RTNORM) {
        KvGePoint3d world;
        if (kvdbUcs2Wcs(picked, world)) p = world;
    }
    return true;
}

int promptNorthDirection(double& north, const KvGeVector3d& up, const KvGePoint3d& base) {
    // Starts as the world point, so the prompt has a base even if the conversion writes nothing.
    KvGePoint3d baseUcs = base;
    kvdbWcs2Ucs(base, baseUcs);
    // A north of 30 is offered as 60 degrees, about 1.047 radians; the line after the prompt
    // reverses this, turning an angle of π/2 into north 0.
    const double defaultAngle = (90.0 - north) * std::numbers::pi / 180.0;
    // Registers the keyword before the angle prompt, which then reports it as RTKWORD.
    kvedInitGet(0, L"First");
    double angle = 0;
    const int status = kvedGetAngle(&baseUcs, loadResourceString(kNorthAnglePrompt).c_str(), defaultAngle, angle);
    if (status == RTNORM) {
        north = 90.0 - angle * 180.0 / std::numbers::pi;
        return RTNORM;
    }
    if (status == RTKWORD) {
        // Two picks that give no direction on the ground (the same point, or one straight
        // above the other) are asked again.
        for (;;) {
            KvGeVector3d direction;
            if (pickDirection(direction) != RTNORM) return RTCAN;
            if (northOfDirection(direction, up, north)) return RTNORM;
        }
    }
    return status == RTCAN ? RTCAN : RTERROR;
}
