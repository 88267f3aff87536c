/*
 * Registers two script directives that change the state of the host: one steps through the block
 * editor, the other gives the drawing a location. Each is a lambda that reads its argument text,
 * calls the testing layer and turns the outcome into a printed line. A handler returns false after
 * wrong usage and after a refusal by the host, in both cases having printed the reason. Nothing is
 * remembered between calls apart from a constant table of editor steps.
 */
#include "directives_drawing.h"

#include <map>
#include <sstream>

#include "draxel/editor.h"
#include "draxel_testing/block_editor.h"
#include "draxel_testing/geo_location.h"
#include "script.h"

namespace draxel_cli {

void addDrawingDirectives(Session& session) {
    session.addDirective(
        L"block-editor", L".block-editor enter|pause|resume|exit  the user opens, sets aside, takes up or closes the "
                         L"block editor",
        [](const std::wstring& args) {
            // Built on the first call and kept. The functions share one signature without
            // arguments, so a new step needs just an entry here and in the usage texts.
            static const std::map<std::wstring, bool (*)()> steps = {{L"enter", &draxel_testing::enterBlockEditor},
                                                                     {L"pause", &draxel_testing::pauseBlockEditor},
                                                                     {L"resume", &draxel_testing::resumeBlockEditor},
                                                                     {L"exit", &draxel_testing::exitBlockEditor}};
            // The whole argument text must equal a step name; an empty text or an extra word ends
            // in the usage line.
            auto it = steps.find(args);
            if (it == steps.end()) {
                kvutPrintf(L"\nUsage: .block-editor enter|pause|resume|exit\n");
                return false;
            }
            if (!it->second()) {
                kvutPrintf(L"\nThe block editor cannot %s now.\n", args.c_str());
                return false;
            }
            return true;
        });
    session.addDirective(
        L"geolocate",
        L".geolocate LAT LON [SYSTEM]  give the drawing a location without the module: the origin at LAT LON "
        L"(degrees), north up, in SYSTEM (\"EPSG:<code>\"; the UTM zone of the place unless given)",
        [](const std::wstring& args) {
            std::wistringstream in(args);
            double lat = 0, lon = 0;
            std::wstring system, extra;
            // The system is optional, so failing to read it is no error and leaves it empty. A
            // fourth word is refused: "48 11 EPSG:25832 x" prints the usage.
            if (!(in >> lat >> lon) || (in >> system && in >> extra)) {
                kvutPrintf(L"\nUsage: .geolocate LAT LON [SYSTEM]\n");
                return false;
            }
            switch (draxel_testing::geolocate(lat, lon, system)) {
                case Drxl::eOk: {
                    // The call returns just a status, so the default system is worked out again
                    // from the same place to name it in the message.
                    const std::wstring used = system.empty() ? draxel_testing::defaultCoordinateSystem(lat, lon) : system;
                    kvutPrintf(L"\nThe drawing lies at %.16q0, %.16q0 in %s.\n", lat, lon, used.c_str());
                    return true;
                }
                case Drxl::eInvalidInput:
                    kvutPrintf(L"\nExpected a latitude (-90 to 90) and a longitude (-180 to 180) in degrees.\n");
                    return false;
                case Drxl::eNoDatabase: kvutPrintf(L"\nThere is no drawing.\n"); return false;
                default:
                    kvutPrintf(L"\nThe coordinate system \"%s\" is unknown or cannot hold that place.\n",
                               system.c_str());
                    return false;
            }
        });
}

}  // namespace draxel_cli
