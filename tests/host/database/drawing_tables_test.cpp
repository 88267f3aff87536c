// A drawing's layers and text styles, the current ones new entities take, the angle settings
// and "DBMOD" the drawing keeps, and its UCS directions.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/db.h"
#include "draxel/symbol_tables.h"
#include "draxel/sysvars.h"
#include "draxel/ucs.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

namespace {

// Checks the state that belongs to one drawing and not to the whole host: its layer table, current
// layer, angle settings, change flag and UCS axes. Tests write through the database or the system
// variables and read back through the other, then open a second drawing to see that nothing
// carried over. addLayer reports a refused name with a null id, which the duplicate check relies
// on.
KvDbObjectId addLayer(const KvString& name, bool locked) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectPointer<KvDbLayerTable> table(db->layerTableId(), KvDb::kForWrite);
    auto* layer = new KvDbLayerTableRecord();
    layer->setName(name);
    layer->setIsLocked(locked);
    KvDbObjectId id;
    // A record the table refused still belongs to the caller and is deleted here; an accepted one
    // is only closed.
    if (table->add(id, layer) != Drxl::eOk) {
        delete layer;
        return {};
    }
    layer->close();
    return id;
}

double realVar(const wchar_t* name) {
    KvResBuf v;
    kvedGetVar(name, &v);
    // Some variables come back as reals and others as integers, so restype decides which member is
    // read.
    return v.restype == RTREAL ? v.rreal : v.rint;
}

}  // namespace

TEST(HostDrawingTables, EveryDrawingHasLayerZeroAndStandardAndEntitiesTakeTheCurrentLayer) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    {
        KvDbObjectPointer<KvDbLayerTableRecord> zero(db->clayer(), KvDb::kForRead);
        ASSERT_TRUE(zero);
        EXPECT_EQ(zero->getName(), L"0");
        EXPECT_FALSE(zero->isLocked());
        KvDbObjectPointer<KvDbTextStyleTableRecord> standard(db->textstyle(), KvDb::kForRead);
        ASSERT_TRUE(standard);
        EXPECT_EQ(standard->getName(), L"Standard");
    }
    const KvDbObjectId locked = addLayer(L"Locked", true);
    ASSERT_FALSE(locked.isNull());
    EXPECT_TRUE(addLayer(L"LOCKED", false).isNull()) << "names compare without regard to case";
    {
        KvDbObjectPointer<KvDbLayerTable> table(db->layerTableId(), KvDb::kForRead);
        KvDbObjectId found;
        EXPECT_EQ(table->getAt(L"locked", found), Drxl::eOk);
        EXPECT_EQ(found, locked);
        // Only layer 0 and Locked are there: the refused LOCKED left no record behind.
        EXPECT_EQ(table->recordIds().size(), 2u);
    }
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
    auto* onCurrent = new KvDbEntity();
    auto* onLocked = new KvDbEntity();
    onLocked->setLayer(locked);
    KvDbObjectId a, b;
    // No layer was set on this entity, so appending gives it the drawing's current one; the other
    // entity keeps the layer it already had.
    space->appendKvDbEntity(a, onCurrent);
    space->appendKvDbEntity(b, onLocked);
    EXPECT_EQ(onCurrent->layerId(), db->clayer());
    EXPECT_EQ(onLocked->layerId(), locked);
    EXPECT_TRUE(onCurrent->isNewObject()) << "added and not closed yet";
    onCurrent->close();
    onLocked->close();
    EXPECT_FALSE(onCurrent->isNewObject());

    EXPECT_EQ(db->setClayer(locked), Drxl::eOk);
    EXPECT_EQ(db->clayer(), locked);
    // Both kinds of wrong id are refused: one of a record that is no layer, and below one that is
    // a layer but belongs to another database.
    EXPECT_EQ(db->setClayer(db->textstyle()), Drxl::eInvalidInput) << "not a layer";
    draxel_testing::newDocument(L"Drawing2.dwg");
    EXPECT_EQ(kvdbWorkingDatabase()->setClayer(locked), Drxl::eInvalidInput) << "a layer of another drawing";
}

TEST(HostDrawingTables, AngleSettingsAndDbmodAreTheWorkingDrawingsOwn) {
    HostSession host;
    KvDbDatabase* first = kvdbWorkingDatabase();
    EXPECT_EQ(kvdbGetDbmod(first), 0);
    const KvResBuf base = KvResBuf::ofReal(M_PI / 2);
    ASSERT_EQ(kvedSetVar(L"ANGBASE", &base), RTNORM);
    const KvResBuf clockwise = KvResBuf::ofShort(1);
    ASSERT_EQ(kvedSetVar(L"ANGDIR", &clockwise), RTNORM);
    // ANGDIR takes 1 but not 2, and the refused value leaves the earlier one in place, as the
    // angdir check below shows.
    const KvResBuf bad = KvResBuf::ofShort(2);
    EXPECT_EQ(kvedSetVar(L"ANGDIR", &bad), RTERROR);
    EXPECT_DOUBLE_EQ(first->angbase(), M_PI / 2);
    EXPECT_TRUE(first->angdir());
    EXPECT_EQ(realVar(L"DBMOD"), 4) << "the drawing's variables changed";

    draxel_testing::newDocument(L"Drawing2.dwg");
    KvDbDatabase* second = kvdbWorkingDatabase();
    EXPECT_EQ(realVar(L"ANGBASE"), 0);
    EXPECT_EQ(realVar(L"ANGDIR"), 0);
    EXPECT_EQ(realVar(L"DBMOD"), 0);
    // Set on the database directly and read as a variable: both reach the same value, and the
    // first drawing keeps its own.
    second->setAngbase(1.0);
    kvdbSetDbmod(second, 0);
    EXPECT_EQ(realVar(L"ANGBASE"), 1.0);
    EXPECT_EQ(realVar(L"DBMOD"), 0);
    EXPECT_EQ(first->angbase(), M_PI / 2);
    EXPECT_EQ(kvdbGetDbmod(nullptr), 0);
}

TEST(HostDrawingTables, TheUcsDirectionsAreTheCurrentUcsAxes) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    EXPECT_EQ(db->ucsxdir(), KvGeVector3d(1, 0, 0));
    EXPECT_EQ(db->ucsydir(), KvGeVector3d(0, 1, 0));
    // A quarter turn about z takes x to (0, 1, 0) and y to (-1, 0, 0). The centre (5, 5, 0) moves
    // only the origin, not the directions.
    ASSERT_EQ(kvedSetCurrentUCS(KvGeMatrix3d::rotation(M_PI / 2, KvGeVector3d(0, 0, 1), KvGePoint3d(5, 5, 0))),
              Drxl::eOk);
    // The cosine of M_PI / 2 is not exactly 0 in a double, so these need a tolerance, unlike the
    // unrotated axes above.
    EXPECT_TRUE(db->ucsxdir().isEqualTo(KvGeVector3d(0, 1, 0), KvGeTol{1e-10, 1e-12}));
    EXPECT_TRUE(db->ucsydir().isEqualTo(KvGeVector3d(-1, 0, 0), KvGeTol{1e-10, 1e-12}));
}
