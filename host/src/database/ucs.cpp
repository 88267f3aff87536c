// The current UCS per document and its previous ones.

#include "draxel/ucs.h"

#include <cmath>
#include <deque>

#include "affine.h"
#include "draxel/documents.h"
#include "runtime_state.h"
#include "drawing_settings.h"
#include "per_database.h"

using namespace draxel_host;

namespace {

// Keeps for each database the current UCS-to-world matrix and a short list of earlier ones, and
// converts points and vectors with it. The kved and kvdb calls work on the current document's
// database, while ucsToWorldOf takes the database as an argument. Setting a UCS pushes the old one
// onto the list, and restoring takes the newest back off. A database gets its entry at first use.
struct Ucs {
    KvGeMatrix3d current;
    std::deque<KvGeMatrix3d> previous;  // newest last
};

constexpr size_t kPreviousKept = 10;

PerDatabase<Ucs>& ucsTable() {
    static PerDatabase<Ucs> perDb;
    return perDb;
}

Ucs* currentUcs() {
    KvApDocument* doc = kvCurDoc();
    return doc ? &ucsTable().get(doc->database()) : nullptr;
}

// The result is complete before it is written to the output, so from and to may be the same point.
bool convert(const KvGeMatrix3d& m, const KvGePoint3d& from, KvGePoint3d& to, bool asVector) {
    if (asVector) {
        KvGeVector3d v = m.apply(from.asVector());
        to = KvGePoint3d(v.x, v.y, v.z);
    } else {
        to = m.apply(from);
    }
    return true;
}

}  // namespace

KvGeMatrix3d draxel_host::ucsToWorldOf(KvDbDatabase* db) {
    return db ? ucsTable().get(db).current : KvGeMatrix3d();
}

Drxl::ErrorStatus kvedGetCurrentUCS(KvGeMatrix3d& ucsToWorld) {
    Ucs* u = currentUcs();
    if (!u) return Drxl::eNoDocument;
    ucsToWorld = u->current;
    return Drxl::eOk;
}

Drxl::ErrorStatus kvedSetCurrentUCS(const KvGeMatrix3d& ucsToWorld) {
    Ucs* u = currentUcs();
    if (!u) return Drxl::eNoDocument;
    KvGeMatrix3d check;
    // A matrix without an inverse is refused before anything is stored, because kvdbWcs2Ucs needs
    // the inverse of the current one. The computed inverse itself is not kept.
    if (!invertAffine(ucsToWorld, check)) return Drxl::eInvalidInput;
    u->previous.push_back(u->current);
    // The eleventh matrix pushes out the oldest.
    if (u->previous.size() > kPreviousKept) u->previous.pop_front();
    u->current = ucsToWorld;
    record(L"kvedSetCurrentUCS");
    return Drxl::eOk;
}

Drxl::ErrorStatus kvedRestorePreviousUCS() {
    Ucs* u = currentUcs();
    if (!u) return Drxl::eNoDocument;
    if (u->previous.empty()) return Drxl::eNotApplicable;
    // The UCS being left is not saved, so a second call goes one step further back instead of
    // returning to it.
    u->current = u->previous.back();
    u->previous.pop_back();
    record(L"kvedRestorePreviousUCS");
    return Drxl::eOk;
}

bool kvdbUcs2Wcs(const KvGePoint3d& from, KvGePoint3d& to, bool asVector) {
    Ucs* u = currentUcs();
    return u && convert(u->current, from, to, asVector);
}

bool kvdbWcs2Ucs(const KvGePoint3d& from, KvGePoint3d& to, bool asVector) {
    Ucs* u = currentUcs();
    KvGeMatrix3d inverse;
    // The inverse is worked out anew on each call; without a document the answer is false and to
    // is not written.
    return u && invertAffine(u->current, inverse) && convert(inverse, from, to, asVector);
}
