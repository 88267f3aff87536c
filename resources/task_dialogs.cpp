// The resource library's task dialogs: the module's dialogs of the host's task-dialog file,
// which the host reads from here by file name.

#include <cwchar>
#include <iterator>

#include "draxel/resource_format.h"
#include "draxel/task_dialog.h"

namespace {

namespace KvB = KvTaskDialogButton;

// The button arrays sit at namespace scope because the rows of kDialogs point at them, and the
// host keeps reading them after the lookup has returned. This one serves both Mappix.Remove and
// Mappix.InitialNotification, so a changed label shows up in both dialogs.
constexpr KvResTaskDialogButton kYesNo[] = {{KvB::kYes, L"Yes"}, {KvB::kNo, L"No"}};
constexpr KvResTaskDialogButton kReorientButtons[] = {{KvB::kFirstCommand, L"Set the location on a map"},
                                                      {KvB::kCancel, L"Cancel"}};
constexpr KvResTaskDialogButton kPlotButtons[] = {{KvB::kOk, L"Continue plotting"}, {KvB::kCancel, L"Cancel"}};
// Two commands and no Cancel entry, unlike the reorient and optimize sets.
constexpr KvResTaskDialogButton kUnitButtons[] = {{KvB::kFirstCommand, L"Use the drawing's insertion units"},
                                                  {KvB::kSecondCommand, L"Keep the chosen unit"}};
// Shared by the two KML import messages, which only inform and offer no choice.
constexpr KvResTaskDialogButton kOkOnly[] = {{KvB::kOk, L"OK"}};
constexpr KvResTaskDialogButton kOptimizeButtons[] = {{KvB::kFirstCommand, L"Optimize the resolution"},
                                                      {KvB::kSecondCommand, L"Use the current view's resolution"},
                                                      {KvB::kCancel, L"Cancel"}};

// Takes the array by reference so that N is deduced from its type: count(kOptimizeButtons) gives
// 3. A plain pointer does not compile here, so a lost length cannot slip through.
template <size_t N>
constexpr int32_t count(const KvResTaskDialogButton (&)[N]) {
    return static_cast<int32_t>(N);
}

// Rows are filled by position. The button array and the count at the end of a row must name the
// same array, or the reader would run past its end or miss buttons. Neighbouring string literals
// join into one text, so a comma added between them would shift every later field. Only the last
// row has words in its fifth text.
constexpr KvResTaskDialog kDialogs[] = {
    {L"Mappix.Remove", L"Remove Geographic Location", L"Remove the geographic location from this drawing?",
     L"The geographic marker and the drawing's location are removed, and the live map of every viewport is "
     L"switched off.",
     L"", kYesNo, count(kYesNo)},
    {L"Mappix.ReorientMarker", L"Reorient Geographic Marker", L"This drawing's location was not set on a map.",
     L"To reorient the geographic marker, set the drawing's location on a map first.", L"", kReorientButtons,
     count(kReorientButtons)},
    {L"Mappix.PlotLiveMapWarning", L"Plot", L"Live maps are not plotted.",
     L"The online map shown in one or more viewports is not part of the drawing and does not appear in the "
     L"plot. To plot a map, capture it as a map image first.",
     L"", kPlotButtons, count(kPlotButtons)},
    {L"Mappix.UnitMismatch", L"Drawing Units", L"The chosen unit differs from the drawing's insertion units.",
     L"With a unit other than the drawing's insertion units, the drawing's coordinates are read in that "
     L"unit when they are placed on the map.",
     L"", kUnitButtons, count(kUnitButtons)},
    {L"Mappix.InvalidKMLFile", L"Import KML or KMZ", L"The file could not be read.",
     L"The file is not a valid KML or KMZ file, or it holds no placemark with a location.", L"", kOkOnly,
     count(kOkOnly)},
    {L"Mappix.MultipleLocationsFound", L"Import KML or KMZ", L"The file holds more than one location.",
     L"The location of the first placemark is used.", L"", kOkOnly, count(kOkOnly)},
    {L"Mappix.OptimizeGeomapImage", L"Map Image", L"Optimize the resolution of the map image?",
     L"An optimized map image uses the best resolution of the online map for its size. Otherwise the map "
     L"image has the resolution of the current view.",
     L"", kOptimizeButtons, count(kOptimizeButtons)},
    {L"Mappix.InitialNotification", L"Online Maps", L"Use online maps?",
     L"Online maps come from an online map service. To show them, the location of the drawing is sent to the "
     L"service. See the <a href=\"https://maps.draxel.example/terms\">terms of use</a> and the "
     L"<a href=\"https://maps.draxel.example/privacy\">privacy statement</a>.",
     L"You can switch online maps off at any time.", kYesNo, count(kYesNo)},
};

}  // namespace

// The dialogs of the task-dialog file of that name; answers their count, 0 when the library
// holds no such file.
extern "C" __attribute__((visibility("default"))) int kvresFindTaskDialogs(const wchar_t* file,
                                                                          const KvResTaskDialog** dialogs) {
    // The null test must come before wcscmp, which may not be given a null pointer. The name has
    // to match exactly, including case. On a mismatch *dialogs is left as it was, unlike the menu
    // lookups, which set their output to null.
    if (!file || std::wcscmp(file, KV_TASK_DIALOG_FILE) != 0) return 0;
    // A caller may pass null to learn just the count. The table is static, so the caller must not
    // free it.
    if (dialogs) *dialogs = kDialogs;
    // Taken from the table itself, now 8, so an added row is counted without further change.
    return static_cast<int>(std::size(kDialogs));
}
