#pragma once
// The module's run-time state of one open drawing: the commands running in it, its own
// "GEOLOCATEMODE", its backup object, and the coordinate-system boundary the live map clips
// to and chooses tiles by. States are made on first use and found by document; while the
// host runs single-document ("SDI" non-zero) one shared state serves every document. Main
// thread only.

#include <cstdint>

#include "draxel/gi_draw.h"
#include "draxel/db.h"
#include "draxel/documents.h"
#include "draxel/ge.h"
#include "draxel/kv_core.h"

// A document's own value of a 16-bit system variable, written into the variable when the
// document is current.
class KvGeoSysVarMirror {
public:
    explicit KvGeoSysVarMirror(const wchar_t* name, int16_t value = 0) : m_name(name), m_value(value) {}
    KvGeoSysVarMirror(const KvGeoSysVarMirror&) = default;
    // Keeps its own name, takes the value.
    KvGeoSysVarMirror& operator=(const KvGeoSysVarMirror& other) {
        m_value = other.m_value;
        return *this;
    }

    const KvString& name() const { return m_name; }
    int16_t value() const { return m_value; }
    // Stores the value, and writes it at once when doc is the current document.
    void set(int16_t value, KvApDocument* doc);
    // Writes the value into the variable unless it holds it already; true when the variable
    // holds it afterwards.
    bool apply() const;

private:
    KvString m_name;
    int16_t m_value;
};

class KvGeoDocInfo {
public:
    explicit KvGeoDocInfo(KvApDocument* doc);
    virtual ~KvGeoDocInfo();
    // Assignment copies every field (the mirror keeps its name).
    KvGeoDocInfo(const KvGeoDocInfo&) = default;
    KvGeoDocInfo& operator=(const KvGeoDocInfo&) = default;

    // The document's state, made on first use; none for no document. In single-document
    // mode the shared state, now for doc.
    static KvGeoDocInfo* get(KvApDocument* doc);
    // The state of the database's document, or none.
    static KvGeoDocInfo* getForDatabase(KvDbDatabase* db);
    // The document is about to be destroyed: its state goes (in single-document mode the
    // shared state stays, without the drawing's data).
    static void remove(KvApDocument* doc);
    // "SDI" changed: the one state moves between the documents' states and the shared one.
    static void onSdiChanged();

    // The block editor is open in the document.
    bool isBlockEditing() const;
    // The drawing's backup object, made when there is none and un-erased when it was erased;
    // the null id without a database or when it cannot be made.
    void backupObjectId(KvDbObjectId& out);
    // Recomputes the coordinate-system boundary, its clip record and the lon/lat extents
    // from the drawing's geographic data. A drawing without one gets an empty boundary.
    // False, with the state as it was, when the system, its extents or a boundary point
    // cannot be had.
    bool updateBoundary();
    // The coordinate-system boundary, computed first while it is empty: a drawing without
    // geographic data keeps none, and is looked at again on the next call.
    const KvArray<KvGePoint3d>& boundary();
    // The boundary's clip record, after boundary().
    KvGiClipBoundary& boundaryClip();

    KvApDocument* document;
    KvArray<KvString> commandStack;  // innermost last
    KvGeoSysVarMirror geoLocateMode{L"GEOLOCATEMODE"};
    bool balloonsForDocument = true;
    bool blockEditing = false;
    KvArray<KvGePoint3d> csBoundary;  // world points, 36 when computed
    KvGiClipBoundary clipBoundary;
    KvGePoint3d lonLatMin, lonLatMax;  // degrees: x longitude, y latitude, z 0

private:
    // Forgets what belongs to one drawing, when the shared state passes to another.
    void forgetDrawing();

    KvDbObjectId m_backupObjectId;
};

// A tile failed to load in the document: shows the "Cannot load online maps" balloon, unless
// balloons are off for the document or for the process.
void notifyOnlineMapsLoadFailed(KvApDocument* doc);
