#pragma once
// Layouts and the database objects behind viewports: model space and each paper-space layout
// is a layout with its block; model-space tiled viewports are viewport-table records; a
// layout's viewports are viewport entities in its block, each with a VX-table record that
// refers to it. The layout manager switches between layouts and tells its reactors and the
// editor reactors.

#include "draxel/db.h"
#include "draxel/kv_core.h"

class DRAXEL_API KvDbLayout : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbLayout(const KvString& name, KvDbObjectId block, bool modelType);
    const KvString& getLayoutName() const { return m_name; }
    KvDbObjectId getBlockTableRecordId() const { return m_block; }
    bool modelType() const { return m_modelType; }
    // The layout's viewport entities, the paper-space viewport first; empty for model space.
    KvArray<KvDbObjectId> getViewportArray() const;

    // Host internals.
    void addViewport(KvDbObjectId entity) { m_viewports.push_back(entity); }

private:
    KvString m_name;
    KvDbObjectId m_block;
    bool m_modelType;
    KvArray<KvDbObjectId> m_viewports;
};

// A viewport entity of a layout: where it lies on the sheet (paper units).
class DRAXEL_API KvDbViewport : public KvDbEntity {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvGePoint3d centerPoint() const { return m_center; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setSheetRect(const KvGePoint3d& center, double width, double height) {
        m_center = center;
        m_width = width;
        m_height = height;
    }

private:
    KvGePoint3d m_center;
    double m_width = 0, m_height = 0;
};

// A model-space tiled viewport's record in the viewport table ("*Active").
class DRAXEL_API KvDbViewportTableRecord : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    KvDbViewportTableRecord() = default;
    explicit KvDbViewportTableRecord(const KvString& name) : m_name(name) {}
    const KvString& getName() const { return m_name; }

private:
    KvString m_name = L"*Active";
};

// The VX-table record of a layout's viewport entity: it refers to the entity.
class DRAXEL_API KvDbVXTableRecord : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    KvDbVXTableRecord() = default;
    explicit KvDbVXTableRecord(KvDbObjectId viewport) : m_viewport(viewport) {}
    KvDbObjectId viewportId() const { return m_viewport; }

private:
    KvDbObjectId m_viewport;
};

class DRAXEL_API KvDbLayoutManagerReactor {
public:
    virtual ~KvDbLayoutManagerReactor();
    virtual void layoutToBeSwitched(const wchar_t* oldLayoutName, const wchar_t* newLayoutName) {}
    virtual void layoutSwitched(const wchar_t* newLayoutName) {}
};

// The host's layout services, for the working drawing.
class DRAXEL_API KvDbLayoutManager {
public:
    static KvDbLayoutManager* get();
    // The name of the layout shown now: "Model" for model space.
    KvString findActiveLayout() const;
    // The block of the active space: model space while "TILEMODE" is 1, else the current
    // layout's paper-space block. Null without a working drawing.
    KvDbObjectId getActiveLayoutBTRId() const;
    // The layout of that name (case-insensitive), or null.
    KvDbObjectId findLayoutNamed(const KvString& name) const;
    KvArray<KvString> layoutNames() const;
    // Shows the layout ("Model" for model space): tells layoutToBeSwitched, switches "TILEMODE"
    // and the viewports shown, tells layoutSwitched. eKeyNotFound for an unknown name.
    Drxl::ErrorStatus setCurrentLayout(const KvString& name);

    void addReactor(KvDbLayoutManagerReactor* reactor);
    void removeReactor(KvDbLayoutManagerReactor* reactor);
};
