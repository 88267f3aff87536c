// The current UCS per document and its previous ones.

#include "draxel/ucs.h"

#include <cmath>
#include <deque>

#include "draxel/documents.h"
#include "runtime_state.h"
#include "drawing_settings.h"
#include "per_database.h"

using namespace draxel_host;

namespace {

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

// Inverse of an affine matrix; false when its linear part is singular.
bool invert(const KvGeMatrix3d& m, KvGeMatrix3d& out) {
    const auto& a = m.m;
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::abs(det) < 1e-300) return false;
    double inv[3][3] = {
        {c00 / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
        {c01 / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det},
        {c02 / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det},
    };
    out = KvGeMatrix3d();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = inv[r][c];
        out.m[r][3] = -(inv[r][0] * a[0][3] + inv[r][1] * a[1][3] + inv[r][2] * a[2][3]);
    }
    return true;
}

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
    if (!invert(ucsToWorld, check)) return Drxl::eInvalidInput;
    u->previous.push_back(u->current);
    if (u->previous.size() > kPreviousKept) u->previous.pop_front();
    u->current = ucsToWorld;
    record(L"kvedSetCurrentUCS");
    return Drxl::eOk;
}

Drxl::ErrorStatus kvedRestorePreviousUCS() {
    Ucs* u = currentUcs();
    if (!u) return Drxl::eNoDocument;
    if (u->previous.empty()) return Drxl::eNotApplicable;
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
    return u && invert(u->current, inverse) && convert(inverse, from, to, asVector);
}
