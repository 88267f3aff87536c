// Viewports, views, layouts and pictures from a script: each change tells the reactors as the
// user's would in the running host.

#include "directives_graphics.h"

#include <cmath>
#include <sstream>

#include "draxel/editor.h"
#include "draxel/gs.h"
#include "draxel/layout.h"
#include "draxel/sysvars.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "platform/utf8.h"
#include "script.h"

namespace draxel_cli {

namespace {

// Scripts write and read angles in degrees while the view calls take radians: 90 * kDegrees is
// about 1.5708, and dividing by it turns a stored twist back for printing.
constexpr double kDegrees = M_PI / 180;

// The viewport the view directives act on: the active one.
int activeNumber() {
    // A failed read gives 0 rather than an error, so the failure shows up in whatever viewport
    // call gets that number.
    KvResBuf v;
    return kvedGetVar(L"CVPORT", &v) == RTNORM ? v.rint : 0;
}

// Takes up to max numbers and succeeds only if at least min were read and nothing but white space
// follows. With limits 2 and 3, "1 2" passes with two values, while "1 2 z" fails because the z is
// left over. The vector is not cleared, so numbers already in it count towards both limits.
bool readNumbers(std::wistringstream& in, std::vector<double>& out, size_t min, size_t max) {
    double v;
    while (out.size() < max && in >> v) out.push_back(v);
    // The read that ends the loop may leave the stream failed, and a failed stream would not skip
    // white space. After the reset, the end is reached again only if nothing else is left.
    in.clear();
    in >> std::ws;
    return out.size() >= min && in.eof();
}

// Only these exact lower-case words count. For anything else, an empty word included, the result
// is false and the caller's flag stays as it was.
bool onOff(const std::wstring& word, bool& on) {
    if (word == L"on") {
        on = true;
    } else if (word == L"off") {
        on = false;
    } else {
        return false;
    }
    return true;
}

// Prints the view as it stands now, so callers use it after a change. A number without a viewport
// prints nothing.
void printView(int number) {
    KvViewport* vp = draxel_testing::viewport(number);
    if (!vp) return;
    const KvViewData& v = vp->view();
    KvGeVector3d d = vp->viewDirection();
    kvutPrintf(L"\nViewport %d: target %g,%g,%g  direction %g,%g,%g  twist %g  height %g  "
               L"centre %g,%g  %s",
               number, v.target.x, v.target.y, v.target.z, d.x, d.y, d.z, v.twist / kDegrees, v.height, v.center.x,
               v.center.y, v.perspective ? L"perspective" : L"parallel");
    if (v.perspective) kvutPrintf(L" lens %g", v.lensLength);
    // The graphics view can be null; the line then ends without the interactive mark.
    KvGsView* gs = vp->graphicsView();
    kvutPrintf(L"%s\n", gs && gs->isInteractive() ? L"  interactive" : L"");
}

const wchar_t* kViewUsage =
    L"\nUsage: .view pan DX DY [DZ] | zoom FACTOR | orbit AROUND UP | twist DEGREES | perspective on [LENS]|off | "
    L"interactive on|off | show\n";

// Each branch checks its operands in its own condition, so a wrong count matches no later branch
// and ok stays false. The same flag carries a refusal by the viewport call, so both cases print
// the usage. On success the resulting view is printed, which is all that show does.
bool viewDirective(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring what;
    in >> what;
    int n = activeNumber();
    std::vector<double> v;
    bool ok = false;
    if (what == L"pan" && readNumbers(in, v, 2, 3)) {
        // Without DZ the third component is 0: "pan 5 2" moves by 5,2,0.
        ok = draxel_testing::panView(n, KvGeVector3d(v[0], v[1], v.size() > 2 ? v[2] : 0));
    } else if (what == L"zoom" && readNumbers(in, v, 1, 1) && v[0] > 0) {
        ok = draxel_testing::zoomView(n, v[0]);
    } else if (what == L"orbit" && readNumbers(in, v, 2, 2)) {
        ok = draxel_testing::orbitView(n, v[0] * kDegrees, v[1] * kDegrees);
    } else if (what == L"twist" && readNumbers(in, v, 1, 1)) {
        ok = draxel_testing::twistView(n, v[0] * kDegrees);
    } else if (what == L"perspective" || what == L"interactive") {
        std::wstring word;
        bool on = false;
        in >> word;
        if (onOff(word, on)) {
            if (what == L"interactive") {
                // Nothing may follow the on or off. The test looks at the end flag alone, so it
                // also holds when reading the word has already reached the end of the text.
                ok = (in >> std::ws).eof() && draxel_testing::setInteractive(n, on);
            } else if (readNumbers(in, v, 0, on ? 1 : 0) && (v.empty() || v[0] > 0)) {
                // LENS is allowed only with on and must be above 0; 0 is passed when it was left
                // out. "on 50" passes 50, while "off 50" fails because its upper limit is no
                // numbers at all.
                ok = draxel_testing::setPerspective(n, on, v.empty() ? 0 : v[0]);
            }
        }
    } else if (what == L"show" && (in >> std::ws).eof()) {
        ok = draxel_testing::viewport(n) != nullptr;
    }
    if (!ok) {
        kvutPrintf(kViewUsage);
        return false;
    }
    printView(n);
    return true;
}

// The viewport named by CVPORT gets a star. The host's current viewport is marked separately, and
// only when it is a different one.
void listViewports() {
    int active = activeNumber();
    KvHostGlobals* g = kvAppServicesGlobals();
    KvViewport* current = g ? g->currentViewport() : nullptr;
    kvutPrintf(L"\nViewports of %s:\n", KvDbLayoutManager::get()->findActiveLayout().c_str());
    for (int n : draxel_testing::viewportNumbers()) {
        KvViewport* vp = draxel_testing::viewport(n);
        // The corners are printed with the vertical axis turned over, as client height minus y: in
        // a client area 600 high, y 0 prints as 600 and y 450 as 150.
        KvPixelCorner a = vp->firstCorner(), b = vp->secondCorner();
        int geoMapMode = vp->geoMapMode();
        // The kind is decided in order: paper space first, then a null record id means a viewport
        // on a layout, and what remains belongs to model space.
        kvutPrintf(L"  %d%s  %s  pixels %d,%d-%d,%d  GEOMAPMODE %d%s%s\n", n, n == active ? L"*" : L" ",
                   vp->isPaperSpaceViewport() ? L"paper space" : (vp->vpRecId().isNull() ? L"layout viewport" : L"model space"),
                   a.x, vp->windowClientHeight() - a.y, b.x, vp->windowClientHeight() - b.y, geoMapMode,
                   vp->isOn() ? L"" : L"  off", vp == current && n != active ? L"  current" : L"");
    }
}

const wchar_t* kViewportsUsage = L"\nUsage: .viewports [list | split v|h | current N | join]\n";

// A bare .viewports lists. The operations that change something list again after success, so a
// script sees the resulting numbers and can use them in its next line. A malformed line prints the
// usage, while a refused operation gets its own message.
bool viewportsDirective(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring what, rest;
    in >> what;
    if (what.empty() || what == L"list") {
        listViewports();
        return true;
    }
    if (what == L"split") {
        std::wstring how;
        in >> how;
        if ((how != L"v" && how != L"h") || !(in >> std::ws).eof()) {
            kvutPrintf(kViewportsUsage);
            return false;
        }
        // v passes true and h false; a result of 0 means that nothing was split.
        int created = draxel_testing::splitViewport(activeNumber(), how == L"v");
        if (!created) {
            kvutPrintf(L"\nThe active viewport cannot be split.\n");
            return false;
        }
        listViewports();
        return true;
    }
    if (what == L"current") {
        int n = 0;
        // Exactly one number is accepted: "current 2 3" leaves the 3 unread and prints the usage.
        if (!(in >> n) || !(in >> std::ws).eof()) {
            kvutPrintf(kViewportsUsage);
            return false;
        }
        if (!draxel_testing::activateViewport(n)) {
            kvutPrintf(L"\nNo viewport %d is shown.\n", n);
            return false;
        }
        listViewports();
        return true;
    }
    if (what == L"join" && (in >> std::ws).eof()) {
        if (!draxel_testing::joinModelViewports()) {
            kvutPrintf(L"\nOnly model space's viewports can be joined.\n");
            return false;
        }
        listViewports();
        return true;
    }
    kvutPrintf(kViewportsUsage);
    return false;
}

// The whole argument is taken as the layout name, so names with spaces need no quotes.
bool layoutDirective(const std::wstring& args) {
    if (args.empty()) {
        KvString active = KvDbLayoutManager::get()->findActiveLayout();
        kvutPrintf(L"\nLayouts:");
        for (const KvString& name : KvDbLayoutManager::get()->layoutNames())
            kvutPrintf(L" %s%s", name.c_str(), name == active ? L"*" : L"");
        kvutPrintf(L"\n");
        return true;
    }
    if (!draxel_testing::switchLayout(args)) {
        kvutPrintf(L"\nNo layout \"%s\" (.layout lists them).\n", args.c_str());
        return false;
    }
    // The name is read back from the layout manager, so the message tells what is active and not
    // what was asked for.
    kvutPrintf(L"\nShowing %s.\n", KvDbLayoutManager::get()->findActiveLayout().c_str());
    return true;
}

// Four numbers make a line at Z 0 and six give both points in full. Five fit neither form and are
// refused, although they lie within the limits given to readNumbers.
bool lineDirective(const std::wstring& args) {
    std::wistringstream in(args);
    std::vector<double> v;
    if (!readNumbers(in, v, 4, 6) || v.size() == 5) {
        kvutPrintf(L"\nUsage: .line X1 Y1 X2 Y2 | .line X1 Y1 Z1 X2 Y2 Z2\n");
        return false;
    }
    // "0 0 10 5" runs from 0,0,0 to 10,5,0, and "0 0 1 10 5 2" from 0,0,1 to 10,5,2.
    KvGePoint3d a = v.size() == 4 ? KvGePoint3d(v[0], v[1], 0) : KvGePoint3d(v[0], v[1], v[2]);
    KvGePoint3d b = v.size() == 4 ? KvGePoint3d(v[2], v[3], 0) : KvGePoint3d(v[3], v[4], v[5]);
    KvResBuf tilemode;
    // The line goes on the sheet only if a layout is showing (TILEMODE 0) and viewport 1, the
    // sheet itself, is active. Inside a layout's other viewports, or if TILEMODE cannot be read,
    // it goes to model space.
    bool paper = kvedGetVar(L"TILEMODE", &tilemode) == RTNORM && tilemode.rint == 0 && activeNumber() == 1;
    if (draxel_testing::addLine(a, b, KvCmEntityColor(255, 255, 255), paper).isNull()) {
        kvutPrintf(L"\nThe line could not be added.\n");
        return false;
    }
    return true;
}

bool renderDirective(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring which, file;
    in >> which >> std::ws;
    // The rest of the line is the file name, so it may hold spaces; those in front of it were
    // skipped above.
    std::getline(in, file);
    if (which.empty() || file.empty()) {
        kvutPrintf(L"\nUsage: .render VIEWPORT|window FILE\n");
        return false;
    }
    draxel_testing::Picture picture;
    bool ok = false;
    if (which == L"window") {
        ok = draxel_testing::renderWindow(picture);
    } else {
        // std::stoi throws on text that does not start with a number or is out of range. The count
        // of used characters catches a tail: "2x" uses one of its two characters and is refused.
        try {
            size_t used = 0;
            int n = std::stoi(which, &used);
            ok = used == which.size() && draxel_testing::renderViewport(n, picture);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        kvutPrintf(L"\nNo viewport %s is shown.\n", which.c_str());
        return false;
    }
    std::string error;
    if (!draxel_testing::writePng(picture, platform::toUtf8(file), &error)) {
        // The reason is a narrow string inside a wide format, hence %hs.
        kvutPrintf(L"\nCannot write %s: %hs.\n", file.c_str(), error.c_str());
        return false;
    }
    kvutPrintf(L"\nWrote %s (%d x %d).\n", file.c_str(), picture.width, picture.height);
    return true;
}

bool windowDirective(const std::wstring& args) {
    std::wistringstream in(args);
    std::vector<double> v;
    if (args.empty()) {
        int w = 0, h = 0;
        draxel_testing::drawingWindowSize(w, h);
        kvutPrintf(L"\nThe drawing window is %d x %d pixels.\n", w, h);
        return true;
    }
    // The sizes are read as doubles, so fractions must be turned down here: 800.5 differs from its
    // floor, 800. The limits are checked as well, which makes the casts to int below exact.
    if (!readNumbers(in, v, 2, 2) || v[0] < 1 || v[1] < 1 || v[0] > 8192 || v[1] > 8192 || v[0] != std::floor(v[0]) ||
        v[1] != std::floor(v[1])) {
        kvutPrintf(L"\nUsage: .window [WIDTH HEIGHT]  (1 to 8192 pixels each)\n");
        return false;
    }
    draxel_testing::setDrawingWindowSize(static_cast<int>(v[0]), static_cast<int>(v[1]));
    kvutPrintf(L"\nThe drawing window is %d x %d pixels.\n", static_cast<int>(v[0]), static_cast<int>(v[1]));
    return true;
}

}  // namespace

// Names are registered without their leading dot, each with its help text and a handler. The
// handler gets the text after the name and returns false when the directive failed.
void addGraphicsDirectives(Session& session) {
    session.addDirective(L"window",
                         L".window [WIDTH HEIGHT]  show or resize the drawing window (its viewports keep their shares)",
                         windowDirective);
    session.addDirective(L"view",
                         L".view pan DX DY [DZ] | zoom F | orbit AROUND UP | twist DEG | perspective on [LENS]|off | "
                         L"interactive on|off | show  change the active viewport's view (degrees, drawing units)",
                         viewDirective);
    session.addDirective(L"viewports",
                         L".viewports [list | split v|h | current N | join]  list, split, activate or join viewports",
                         viewportsDirective);
    session.addDirective(L"layout", L".layout [NAME]  list the layouts, or show one (Model for model space)",
                         layoutDirective);
    session.addDirective(L"line",
                         L".line X1 Y1 [Z1] X2 Y2 [Z2]  add a line to model space (to the sheet in paper space)",
                         lineDirective);
    session.addDirective(L"render", L".render VIEWPORT|window FILE  write a picture of a viewport or the window (PNG)",
                         renderDirective);
}

}  // namespace draxel_cli
