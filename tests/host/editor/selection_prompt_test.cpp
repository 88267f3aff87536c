// The selection prompt and its filter: what an answer selects, what the filter and a locked
// layer leave out, and the answers that are no selection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/db.h"
#include "draxel/geo_map.h"
#include "draxel/selection_prompt.h"
#include "draxel/symbol_tables.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/map_images.h"
#include "draxel_testing/selection_prompt.h"

namespace dt = draxel_testing;

namespace {

// The corners trace a 10 by 10 square in drawing order, without repeating the first one. Every map
// image of the test uses it, so the images differ only in kind and layer.
const KvArray<KvGePoint3d> kCorners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

// Needs a live host session, because it writes to the working database. The record is closed
// before the id is returned, so that objects can be put on the layer afterwards. The add is
// checked with EXPECT because ASSERT cannot return out of a function that yields a value.
KvDbObjectId lockedLayer() {
    KvDbObjectPointer<KvDbLayerTable> table(kvdbWorkingDatabase()->layerTableId(), KvDb::kForWrite);
    auto* layer = new KvDbLayerTableRecord();
    layer->setName(L"Locked");
    layer->setIsLocked(true);
    KvDbObjectId id;
    EXPECT_EQ(table->add(id, layer), Drxl::eOk);
    layer->close();
    return id;
}

}  // namespace

TEST(HostSelectionPrompt, AnAnswerSelectsWhatTheFilterAndTheLockedLayersLeave) {
    dt::HostSession host;
    const KvDbObjectId line = dt::addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0));
    const KvDbObjectId map = dt::addMapImage(kAerial, kResolutionOptimal, 15, kCorners);
    // This image's id is not kept because no case may select it: it shows up only in the counts,
    // as the fourth object that "all" finds.
    dt::addMapImage(kRoad, kResolutionOptimal, 15, kCorners, lockedLayer());
    // Added after the locked one so that the answer "Last" names an object that can be selected.
    const KvDbObjectId last = dt::addMapImage(kRoad, kResolutionOptimal, 15, kCorners);
    KvEdSelectionFilter maps;
    // One entry can list several kinds, parted by a comma. The space and the lower case must not
    // matter, since the third case selects maps through this filter.
    EXPECT_EQ(maps.addFilter(RTDXF0, L"LINE, geomapimage"), Drxl::eOk);
    EXPECT_EQ(maps.addFilter(8, L"0"), Drxl::eNotImplementedYet) << "only kinds of object";
    EXPECT_EQ(maps.entries().size(), 1u);
    KvEdSelectionFilter onlyMaps;
    onlyMaps.addFilter(RTDXF0, L"GEOMAPIMAGE");

    struct Case {
        KvString answer;
        const KvEdSelectionFilter* filter;
        bool rejectLocked;
        int status;
        std::vector<KvDbObjectId> selected;
        KvString printed;  // after the prompt and the answer's echo
    };
    // One handle is given twice: four handles make "3 found", and the result keeps the order of
    // first mention.
    const KvString handles = dt::selectionAnswer({last, line, map, last});
    // The found count is taken before anything is left out. For "ALL" with onlyMaps, 4 are found,
    // 1 is dropped for its locked layer and 1 for being a line, which leaves map and last. An
    // empty answer or an unknown handle still ends with RTNORM, just with nothing selected.
    const Case cases[] = {
        {handles, nullptr, false, RTNORM, {last, line, map}, L"3 found"},
        {handles, &onlyMaps, false, RTNORM, {last, map}, L"3 found\n1 was filtered out."},
        {L"all", &maps, true, RTNORM, {line, map, last}, L"4 found\n1 was on a locked layer."},
        {L"ALL", &onlyMaps, true, RTNORM, {map, last}, L"4 found\n1 was on a locked layer.\n1 was filtered out."},
        {std::to_wstring(line.handle()) + L",Last", &onlyMaps, false, RTNORM, {last}, L"2 found\n1 was filtered out."},
        {L"", &onlyMaps, true, RTNORM, {}, L""},
        {L"999999", nullptr, false, RTNORM, {}, L""},
        {L"^C", nullptr, false, RTCAN, {}, L""},
        {L"^E", nullptr, false, RTERROR, {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer.begin(), c.answer.end()));
        KvEdPromptSelection prompt;
        prompt.setMessageForAdding(L"\nPick maps");
        prompt.setRejectObjectsOnLockedLayers(c.rejectLocked);
        // The answer must be queued before getSelection asks for it, and the transcript cleared so
        // that it holds this round's output alone.
        dt::queueAnswers({c.answer});
        dt::clearTranscript();
        const KvEdSelectionResult result = prompt.getSelection(c.filter);
        EXPECT_EQ(result.status(), c.status);
        EXPECT_EQ(result.objectIds(), c.selected);
        // The prompt adds the colon and space to the message itself, and the echoed answer ends
        // its line before the counts follow.
        EXPECT_EQ(dt::transcript(), L"\nPick maps: " + c.answer + L"\n" + c.printed);
        EXPECT_EQ(dt::selectionPrompts().back().selected, c.selected);
    }
}

TEST(HostSelectionPrompt, AnswersThatAreNoSelectionAreAskedAgainAndNoAnswerCancels) {
    dt::HostSession host;
    const KvDbObjectId line = dt::addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0));
    KvEdPromptSelection prompt;
    // Both answers serve the one call below: the first is neither a handle nor a keyword, so the
    // prompt asks again and takes the second.
    dt::queueAnswers({L"the red one", std::to_wstring(line.handle())});
    dt::clearTranscript();
    KvEdSelectionResult result = prompt.getSelection();
    EXPECT_EQ(result.status(), RTNORM);
    EXPECT_EQ(result.objectIds(), (KvArray<KvDbObjectId>{line}));
    EXPECT_EQ(dt::transcript(), L"\nSelect objects: the red one\n*Invalid selection*\nSelect objects: " +
                                    std::to_wstring(line.handle()) + L"\n1 found");
    // The queue is empty by now, which the prompt treats as a cancel instead of waiting.
    result = prompt.getSelection();
    EXPECT_EQ(result.status(), RTCAN);
    EXPECT_TRUE(result.objectIds().empty());
    // One record per getSelection call, not per question: the first call asked twice and still
    // counts once.
    EXPECT_EQ(dt::selectionPrompts().size(), 2u);
}
