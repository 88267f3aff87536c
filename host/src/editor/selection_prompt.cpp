// The selection prompt and its filter, answered from the prompt answers.

#include "draxel/selection_prompt.h"

#include <algorithm>
#include <cwctype>

#include "draxel/editor.h"
#include "draxel/layout.h"
#include "draxel/sysvars.h"
#include "draxel/symbol_tables.h"
#include "selection_prompt_internal.h"
#include "command_line.h"
#include "platform/letter_case.h"
#include "runtime_state.h"

using namespace draxel_host;

namespace {

std::vector<SelectionPromptRecord>& records() {
    static std::vector<SelectionPromptRecord> r;
    return r;
}

// How many invalid answers one prompt takes before it gives up with RTCAN.
constexpr int kRetries = 8;

// The DXF name of the object's class, or of the nearest parent that has one.
KvString dxfNameOf(const KvDbObject* object) {
    for (const KvRxClass* cls = object->isA(); cls; cls = cls->myParent())
        if (!cls->dxfName().empty()) return cls->dxfName();
    return L"";
}

// Looks for the name among comma-separated parts, ignoring blanks around them. For "LINE, CIRCLE"
// the first part is "LINE", begin moves to 5, and " CIRCLE" is trimmed before the comparison. The
// last part has no comma, so end becomes the list's size and the next begin lies past it, which
// ends the loop.
bool namedIn(const KvString& list, const KvString& name) {
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(L',', begin);
        if (end == KvString::npos) end = list.size();
        KvString part = list.substr(begin, end - begin);
        // A part of blanks only finds npos here and is erased whole; the next line then wraps npos
        // + 1 to 0, which is harmless on the empty text.
        part.erase(0, part.find_first_not_of(L' '));
        part.erase(part.find_last_not_of(L' ') + 1);
        if (!part.empty() && platform::sameTextNoCase(part, name)) return true;
        begin = end + 1;
    }
    return false;
}

// The block the user picks in: model space, also through a layout's viewport, else the
// layout's paper space.
KvDbObjectId currentSpace(const KvDbDatabase* db) {
    KvResBuf tilemode, cvport;
    // Paper space needs both TILEMODE 0 and CVPORT 1. Another CVPORT means the user works through
    // a viewport, and a variable that cannot be read also leads to model space.
    const bool paper = kvedGetVar(L"TILEMODE", &tilemode) == RTNORM && tilemode.rint == 0 &&
                       kvedGetVar(L"CVPORT", &cvport) == RTNORM && cvport.rint == 1;
    return paper ? KvDbLayoutManager::get()->getActiveLayoutBTRId() : db->modelSpaceId();
}

// Entities the user can see and pick: those of the current space.
bool pickable(const KvDbObject* object, KvDbObjectId space) {
    const auto* entity = dynamic_cast<const KvDbEntity*>(object);
    return entity && !entity->isErased() && !space.isNull() && entity->ownerId() == space;
}

// An object that is no entity, or whose layer cannot be opened, counts as not locked.
bool onLockedLayer(const KvDbObject* object) {
    const auto* entity = dynamic_cast<const KvDbEntity*>(object);
    if (!entity) return false;
    KvDbObjectPointer<KvDbLayerTableRecord> layer(entity->layerId(), KvDb::kForRead);
    return layer && layer->isLocked();
}

enum class Parsed { kObjects, kInvalid };

// The objects an answer names, in order, each once.
Parsed parse(const KvString& answer, std::vector<KvDbObject*>& picked) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return Parsed::kInvalid;
    const KvDbObjectId space = currentSpace(db);
    auto add = [&](KvDbObject* obj) {
        // Keeps the first mention only, so "12 all 12" lists object 12 once and in front.
        if (std::find(picked.begin(), picked.end(), obj) == picked.end()) picked.push_back(obj);
    };
    KvString word;
    // Handles the word gathered so far and empties it. An empty word is accepted, which lets "12,
    // 15" pass although a comma and a blank follow each other. False means the word is neither a
    // keyword nor a usable number.
    auto takeWord = [&]() {
        if (word.empty()) return true;
        const KvString w = lower(word);
        word.clear();
        if (w == L"all") {
            db->forEachObject([&](KvDbObject* obj) {
                if (pickable(obj, space)) add(obj);
            });
            return true;
        }
        if (w == L"last") {
            // The last pickable object in the order forEachObject visits them; in an empty space
            // nothing is added and the answer is still valid.
            KvDbObject* last = nullptr;
            db->forEachObject([&](KvDbObject* obj) {
                if (pickable(obj, space)) last = obj;
            });
            if (last) add(last);
            return true;
        }
        // Checked first because stoull alone would read "12abc" as 12 and accept a sign.
        if (!std::all_of(w.begin(), w.end(), [](wchar_t c) { return std::iswdigit(c); })) return false;
        uint64_t handle = 0;
        try {
            // Handles are read as decimal, matching what selectionAnswer writes. A number above
            // 18446744073709551615 throws and makes the answer invalid.
            handle = std::stoull(w);
        } catch (...) {
            return false;
        }
        // A handle that names nothing the user could pick selects nothing.
        if (KvDbObject* obj = db->objectOf(handle); obj && pickable(obj, space)) add(obj);
        return true;
    };
    for (wchar_t c : answer) {
        if (c == L' ' || c == L',') {
            if (!takeWord()) return Parsed::kInvalid;
        } else {
            word += c;
        }
    }
    // The final word has no separator behind it, so it is handled here. On kInvalid, picked may
    // already hold objects from earlier words, and callers must not use it.
    return takeWord() ? Parsed::kObjects : Parsed::kInvalid;
}

KvString countText(size_t n, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(n) + (n == 1 ? one : many);
}

}  // namespace

Drxl::ErrorStatus KvEdSelectionFilter::addFilter(int code, const KvString& value) {
    // Refusing other codes here keeps the entries to class names, the one kind accepts can test.
    if (code != RTDXF0) return Drxl::eNotImplementedYet;
    m_entries.push_back({code, value});
    return Drxl::eOk;
}

// All entries must match, while one entry may list alternatives: "LINE,CIRCLE" takes both kinds,
// but separate entries "LINE" and "CIRCLE" together take neither. A filter without entries accepts
// every object that is not null.
bool KvEdSelectionFilter::accepts(const KvDbObject* object) const {
    if (!object) return false;
    const KvString name = dxfNameOf(object);
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.code == RTDXF0 && namedIn(e.value, name); });
}

// Asks until an answer can be parsed, then sorts the picked objects into selected, filtered out
// and locked. Invalid answers cost a retry; a missing answer or ^C gives RTCAN, and ^E gives
// RTERROR.
KvEdSelectionResult KvEdPromptSelection::getSelection(const KvEdSelectionFilter* filter) const {
    SelectionPromptRecord rec;
    rec.text = m_message + L": ";
    if (filter) rec.filter = filter->entries();
    rec.rejectLocked = m_rejectLocked;
    // Every exit goes through this, so each prompt leaves exactly one record, cancelled ones
    // included.
    auto finish = [&](int status, const KvArray<KvDbObjectId>& ids) {
        rec.status = status;
        rec.selected = ids;
        records().push_back(rec);
        return KvEdSelectionResult(status, ids);
    };
    for (int i = 0; i < kRetries; ++i) {
        writeTranscript(i == 0 ? rec.text : L"*Invalid selection*" + rec.text);
        const std::optional<KvString> answer = nextAnswer();
        if (!answer) {
            writeTranscript(L"*Cancel*\n");
            return finish(RTCAN, {});
        }
        writeTranscript(*answer + L"\n");
        if (*answer == L"^C") return finish(RTCAN, {});
        if (*answer == L"^E") return finish(RTERROR, {});
        // Declared inside the loop so that objects from a partly read invalid answer do not carry
        // over to the retry.
        std::vector<KvDbObject*> picked;
        if (parse(*answer, picked) == Parsed::kInvalid) continue;
        KvArray<KvDbObjectId> ids;
        rec.filteredOut = rec.onLockedLayers = 0;
        for (KvDbObject* obj : picked) {
            // The filter is tested first, so an object that fails it on a locked layer counts as
            // filtered out only. With 5 picked, 2 filtered out and 1 locked, the text says 5 found
            // and 2 ids are returned.
            if (filter && !filter->accepts(obj)) {
                ++rec.filteredOut;
            } else if (m_rejectLocked && onLockedLayer(obj)) {
                ++rec.onLockedLayers;
            } else {
                ids.push_back(obj->objectId());
            }
        }
        // An answer that picks nothing prints no count and still ends with RTNORM and an empty
        // selection.
        if (!picked.empty()) {
            // The answer's echo ended the line.
            KvString said = countText(picked.size(), L" found", L" found");
            if (rec.onLockedLayers)
                said += L"\n" + countText(rec.onLockedLayers, L" was on a locked layer.", L" were on a locked layer.");
            if (rec.filteredOut)
                said += L"\n" + countText(rec.filteredOut, L" was filtered out.", L" were filtered out.");
            kvutPrintf(L"%s", said.c_str());
        }
        return finish(RTNORM, ids);
    }
    // Reached only when all kRetries answers were invalid.
    return finish(RTCAN, {});
}

void draxelResetSelectionPrompts() { records().clear(); }

namespace draxel_host {

std::vector<SelectionPromptRecord> selectionPrompts() { return records(); }

bool objectsOfAnswer(const KvString& answer, std::vector<KvDbObjectId>& ids) {
    // Emptied first, so a false result leaves no ids from an earlier call.
    ids.clear();
    std::vector<KvDbObject*> picked;
    if (parse(answer, picked) == Parsed::kInvalid) return false;
    for (KvDbObject* obj : picked) ids.push_back(obj->objectId());
    return true;
}

// Writes decimal handles with blanks between them, the form parse reads: handles 43 and 58 become
// "43 58". No ids give an empty text.
KvString selectionAnswer(const std::vector<KvDbObjectId>& ids) {
    KvString answer;
    for (const KvDbObjectId& id : ids) answer += (answer.empty() ? L"" : L" ") + std::to_wstring(id.handle());
    return answer;
}

}  // namespace draxel_host
