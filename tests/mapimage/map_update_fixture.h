#pragma once
// GEOMAPIMAGEUPDATE and the map-image context menu as the user runs them, in the commands'
// drawing in Paris over the sample imagery service (tests/commands): map images placed in the
// drawing without a capture, layers to put them on, and what the host saw of the objects'
// updates and of their opening for write.

#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands_fixture.h"
#include "draxel/documents.h"
#include "draxel/symbol_tables.h"
#include "draxel_testing/map_images.h"

namespace mapupdate_test {

using namespace commands_test;

// The objects closed after being opened for write, in order, with the current document's lock
// at that moment.
class WriteOpens : public KvDbDatabaseReactor {
public:
    explicit WriteOpens(KvDbDatabase* db) : m_db(db) { m_db->addReactor(this); }
    ~WriteOpens() override { m_db->removeReactor(this); }
    WriteOpens(const WriteOpens&) = delete;
    WriteOpens& operator=(const WriteOpens&) = delete;
    void objectModified(const KvDbDatabase*, const KvDbObject* object) override {
        if (!dynamic_cast<const KvDbGeoMap*>(object)) return;
        objects.push_back(object->objectId());
        KvApDocument* doc = kvDocManagerPtr()->curDocument();
        locks.push_back(doc ? doc->lockMode() : KvAp::kNotLocked);
    }
    std::vector<KvDbObjectId> objects;
    std::vector<KvAp::DocLockMode> locks;

private:
    KvDbDatabase* m_db;
};

class MapUpdateTest : public CommandsTest {
protected:
    // A map image of 200 x 150 drawing units (metres) with its lower-left corner there, at
    // level 17, without a picture yet.
    static KvDbObjectId addMap(KvGeoMapType type, const KvGePoint3d& at = KvGePoint3d(-100, -75, 0),
                               KvDbObjectId layer = {}, KvGeoMapResolution resolution = kResolutionOptimal) {
        const KvArray<KvGePoint3d> corners{at, at + KvGeVector3d(200, 0, 0), at + KvGeVector3d(200, 150, 0),
                                           at + KvGeVector3d(0, 150, 0)};
        const KvDbObjectId id = dt::addMapImage(type, resolution, 17, corners, layer);
        EXPECT_FALSE(id.isNull());
        return id;
    }
    static KvDbObjectId addLayer(const KvString& name, bool locked) {
        KvDbObjectPointer<KvDbLayerTable> table(kvdbWorkingDatabase()->layerTableId(), KvDb::kForWrite);
        auto* layer = new KvDbLayerTableRecord();
        layer->setName(name);
        layer->setIsLocked(locked);
        KvDbObjectId id;
        if (!table || table->add(id, layer) != Drxl::eOk) {
            delete layer;
            ADD_FAILURE() << "no layer " << narrow(name);
            return {};
        }
        layer->close();
        return id;
    }

    // The updates the object enabler was asked for since the last clearEvents: "HANDLE OPTIMISE".
    static std::vector<std::string> updatesAsked() {
        std::vector<std::string> updates;
        const KvString prefix = L"updateMapImage ";
        for (const KvString& e : dt::events())
            if (e.rfind(prefix, 0) == 0) updates.push_back(narrow(e.substr(prefix.size())));
        return updates;
    }
    static std::string update(KvDbObjectId id, int optimise) {
        return std::to_string(id.handle()) + " " + std::to_string(optimise);
    }

    static const KvGiPixelBGRA32* pixelsOf(KvDbObjectId id) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        return map ? map->imp()->image().pixels : nullptr;
    }
    static KvGeoMapType typeOf(KvDbObjectId id) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        return map ? map->mapType() : kOff;
    }
    static KvGeoMapResolution resolutionOf(KvDbObjectId id) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        return map ? map->resolution() : kResolutionOptimal;
    }
    // The picture's mean colour (red, green, blue); zeros without one.
    static std::vector<double> meanColour(KvDbObjectId id) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        std::vector<double> mean(3, 0.0);
        if (!map || !map->imp()->image().pixels) return mean;
        const KvGiImageBGRA32& image = map->imp()->image();
        const size_t n = size_t(image.width) * image.height;
        for (size_t i = 0; i < n; ++i) {
            mean[0] += image.pixels[i].r;
            mean[1] += image.pixels[i].g;
            mean[2] += image.pixels[i].b;
        }
        for (double& c : mean) c /= double(n);
        return mean;
    }
};

}  // namespace mapupdate_test
