/*
 * Runs the command that remakes map images. It checks access, takes the objects from the
 * pick-first selection or else from a prompt, asks once about the resolution, and applies that one
 * answer to each object in turn. Ending either question early stops the command before an object
 * is opened for write.
 */
#include "mapimage/map_image_update.h"

#include "draxel/editor.h"
#include "draxel/geo_map.h"
#include "draxel/prompt_objects.h"
#include "draxel/selection_prompt.h"
#include "mapimage/map_image_checks.h"
#include "util/module/module_strings.h"
#include "util/host/task_dialogs.h"

namespace {

constexpr unsigned kSelectPrompt = 2661;
constexpr unsigned kUpdatedCount = 2662;
constexpr unsigned kOptimisePrompt = 2664;

constexpr int kDialogCancel = 2;
constexpr int kDialogSecondCommand = 1002;

// Asked in the task dialog: its second button keeps each object's own resolution.
int askOptimiseInDialog(bool& optimise) {
    // Answers other than these two leave the flag as the caller set it, which in execute is true.
    const int answer = showTaskDialog(L"Mappix.OptimizeGeomapImage");
    if (answer == kDialogCancel) return kGeoPromptNotNormal;
    if (answer == kDialogSecondCommand) optimise = false;
    return 0;
}

}  // namespace

int promptForMapImages(KvArray<KvDbObjectId>& ids) {
    KvEdSelectionFilter filter;
    // DXF group 0 holds the entity's type name, so other entities cannot be picked.
    filter.addFilter(RTDXF0, L"GEOMAPIMAGE");
    KvEdPromptSelection prompt;
    prompt.setRejectObjectsOnLockedLayers(true);
    prompt.setMessageForAdding(loadResourceString(kSelectPrompt));
    const KvEdSelectionResult result = prompt.getSelection(&filter);
    if (result.status() != RTNORM) return kGeoPromptNotNormal;
    ids.insert(ids.end(), result.objectIds().begin(), result.objectIds().end());
    return 0;
}

int promptOptimiseResolution(bool& optimise) {
    KvEdPromptKeyword prompt(loadResourceString(kOptimisePrompt));
    prompt.setKeywords(L"Yes No");
    prompt.setDefaultKeyword(L"Yes");
    // The host answers Enter with the default keyword, so Enter optimises.
    const KvEdPromptResult result = prompt.getKeyword();
    if (result.status() != RTNORM) return kGeoPromptNotNormal;
    optimise = result.stringResult() == L"Yes";
    return 0;
}

void KvGeoMapImageUpdateCmd::execute(bool commandLine) {
    if (!canUpdateMapImage(true)) return;
    KvArray<KvDbObjectId> ids;
    // Both ways leave out objects on locked layers. A selection holding nothing else counts as
    // none, and the prompt follows.
    if (!collectPickfirstGeoMaps(ids, true) && promptForMapImages(ids) == kGeoPromptNotNormal) return;
    if (ids.empty()) return;

    bool optimise = true;
    const int asked = commandLine ? promptOptimiseResolution(optimise) : askOptimiseInDialog(optimise);
    if (asked == kGeoPromptNotNormal) return;

    int updated = 0;
    for (const KvDbObjectId& id : ids) {
        if (id.isNull()) continue;
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForWrite);
        // Only a result of 1 counts. With five ids, one that does not open and one that answers
        // otherwise, the message gets 3 and 5.
        if (map && map->updateMapImage(optimise ? 1 : 0) == 1) ++updated;
    }
    // Objects that could not be opened count in the total.
    kvutPrintf(loadResourceString(kUpdatedCount).c_str(), updated, static_cast<int>(ids.size()));
}
