// The transient manager, the viewports' user-interface element lists, and the record of
// transients whose drawable was destroyed while a viewport still held it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "draxel/gi_transient.h"
#include "draxel/vp_ui_element.h"
#include "graphics_state.h"
#include "runtime_state.h"

using namespace draxel_host;

namespace {

// An empty list stands for all viewports when erasing and updating.
bool listed(const KvArray<int>& numbers, int number) {
    return numbers.empty() || std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Each viewport keeps its own list of entries. Adding reaches only the shown viewports of the
// working drawing, while erasing and updating walk the viewports of all drawings, hidden layouts
// included.
class HostTransientManager : public KvGiTransientManager {
public:
    bool addTransient(KvGiDrawable* drawable, KvGiTransientDrawingMode mode, int subDrawingMode,
                      const KvArray<int>& viewportNumbers) override {
        if (!drawable || mode < kKvGiMain || mode >= kKvGiDrawingModeCount) return false;
        DrawingViewports* d = workingDrawing();
        if (!d) return false;
        bool added = false;
        // The numbers are taken literally here: an empty list adds nothing and returns false, and
        // numbers not shown are passed over.
        for (int number : viewportNumbers) {
            KvViewport* vp = d->shownOfNumber(number);
            if (!vp) continue;
            auto& list = vp->impl().transients;
            // A viewport holds a drawable once, whatever its mode. Adding it again with another
            // mode keeps the first entry, and the list {2, 2} adds a single one.
            if (std::any_of(list.begin(), list.end(), [&](const TransientEntry& e) { return e.drawable == drawable; }))
                continue;
            TransientEntry e;
            e.drawable = drawable;
            // The name is taken now, while the whole object exists. During its destruction the
            // derived type can no longer be read, and the stale record needs the name.
            e.className = drawableClassName(drawable);
            e.mode = mode;
            e.subMode = subDrawingMode;
            // One counter serves all viewports, so a drawable added to two of them gets two
            // different sequence numbers.
            e.sequence = graphics().nextSequence++;
            list.push_back(std::move(e));
            added = true;
        }
        return added;
    }

    bool eraseTransient(KvGiDrawable* drawable, const KvArray<int>& viewportNumbers) override {
        return eraseWhere(viewportNumbers, [&](const TransientEntry& e) { return e.drawable == drawable; });
    }

    bool eraseTransients(KvGiTransientDrawingMode mode, int subDrawingMode, const KvArray<int>& viewportNumbers) override {
        return eraseWhere(viewportNumbers,
                          [&](const TransientEntry& e) { return e.mode == mode && e.subMode == subDrawingMode; });
    }

    void updateTransient(KvGiDrawable* drawable, const KvArray<int>& viewportNumbers) override {
        for (KvViewport* vp : everyViewport()) {
            if (!listed(viewportNumbers, vp->number())) continue;
            for (TransientEntry& e : vp->impl().transients)
                if (e.drawable == drawable) ++e.updates;
        }
    }

private:
    // Returns true when at least one viewport lost an entry. The drawables themselves are not
    // deleted, since the lists merely point to them.
    template <class Pred>
    bool eraseWhere(const KvArray<int>& viewportNumbers, Pred pred) {
        bool erased = false;
        for (KvViewport* vp : everyViewport()) {
            if (!listed(viewportNumbers, vp->number())) continue;
            auto& list = vp->impl().transients;
            auto it = std::remove_if(list.begin(), list.end(), pred);
            erased = erased || it != list.end();
            list.erase(it, list.end());
        }
        return erased;
    }
};

HostTransientManager& hostTransientManager() {
    // Never deleted, so the pointer handed out stays valid until the process ends.
    static HostTransientManager* m = new HostTransientManager();
    return *m;
}

}  // namespace

KvGiTransientManager::~KvGiTransientManager() = default;

KvGiTransientManager* kvgiGetTransientManager() {
    return graphics().transientManagerAvailable ? &hostTransientManager() : nullptr;
}

// Every drawable says goodbye here: a viewport that still holds it as a transient or a
// user-interface element lets go of it, and the host keeps a record of the fault.
void draxelDrawableDestroyed(const KvGiDrawable* drawable) {
    // The pointer is only compared, never followed, because the object is already being torn down.
    GraphicsState& g = graphics();
    if (g.drawings.empty()) return;
    for (KvViewport* vp : everyViewport()) {
        auto& list = vp->impl().transients;
        // erase returns the next position, so the iterator moves forward only when the entry is
        // kept.
        for (auto it = list.begin(); it != list.end();) {
            if (it->drawable == drawable) {
                g.stale.push_back({it->className, vp->number(), it->mode, it->subMode});
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        std::string className;
        // An element has no drawing mode, so -1 in the record tells it apart from a transient.
        if (vp->impl().uiElements.forget(drawable, className)) g.stale.push_back({className, vp->number(), -1, 0});
    }
}

// ---------------------------------------------------------------- user-interface elements

KvVpUiElementList::KvVpUiElementList() = default;

// The list owns its elements. It is emptied before they are deleted, so a forget() arriving from
// an element's destruction finds nothing and records no fault.
KvVpUiElementList::~KvVpUiElementList() {
    std::vector<IKvVpUiElement*> elements;
    elements.swap(m_elements);
    for (IKvVpUiElement* e : elements) delete e;
}

// On success the list takes ownership and will delete the element. Null or an element already
// listed gives false and changes nothing.
bool KvVpUiElementList::add(IKvVpUiElement* element) {
    if (!element || std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end()) return false;
    m_elements.push_back(element);
    m_classNames.push_back(drawableClassName(element));
    return true;
}

// The matches leave both lists first and are deleted afterwards, so their destruction meets a
// consistent list. With kinds 5, 5, 7 and kind 5 asked for, index 0 is erased twice and the result
// is 2.
int KvVpUiElementList::removeAllOfKind(int32_t kind) {
    std::vector<IKvVpUiElement*> gone;
    for (size_t i = 0; i < m_elements.size();) {
        if (m_elements[i]->kind() == kind) {
            gone.push_back(m_elements[i]);
            // The two vectors run in parallel, index for index, so what leaves one must leave the
            // other.
            m_elements.erase(m_elements.begin() + long(i));
            m_classNames.erase(m_classNames.begin() + long(i));
        } else {
            ++i;
        }
    }
    for (IKvVpUiElement* e : gone) delete e;
    return static_cast<int>(gone.size());
}

IKvVpUiElement* KvVpUiElementList::findFirstOfKind(int32_t kind) const {
    for (IKvVpUiElement* e : m_elements)
        if (e->kind() == kind) return e;
    return nullptr;
}

// The element is ignored; these two calls only count, for changeCount() and redrawCount().
void KvVpUiElementList::elementChanged(IKvVpUiElement*) { ++m_changes; }
void KvVpUiElementList::redraw(IKvVpUiElement*, bool, bool) { ++m_redraws; }
size_t KvVpUiElementList::count() const { return m_elements.size(); }
IKvVpUiElement* KvVpUiElementList::at(size_t index) const { return index < m_elements.size() ? m_elements[index] : nullptr; }
int KvVpUiElementList::changeCount() const { return m_changes; }
int KvVpUiElementList::redrawCount() const { return m_redraws; }

// Drops the element without deleting it, since its destruction is already under way. The name
// stored by add() is handed back for the record.
bool KvVpUiElementList::forget(const KvGiDrawable* drawable, std::string& className) {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // The cast yields the address of the drawable part, which can differ from the element's
        // own address under multiple inheritance.
        if (static_cast<const KvGiDrawable*>(m_elements[i]) != drawable) continue;
        className = m_classNames[i];
        m_elements.erase(m_elements.begin() + long(i));
        m_classNames.erase(m_classNames.begin() + long(i));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the host's life

// stopHost: a transient left pointing at a destroyed drawable fails the run loudly.
void draxelCheckStaleTransients() {
    // Returns quietly when nothing was recorded. Otherwise the whole list is printed and flushed
    // before the abort, which would not flush the stream itself.
    GraphicsState& g = graphics();
    if (g.stale.empty()) return;
    std::fprintf(stderr, "draxel: %zu transient(s) pointed to a drawable that was destroyed while shown:\n",
                 g.stale.size());
    for (auto& s : g.stale)
        std::fprintf(stderr, "  %s in viewport %d (mode %d, sub-mode %d)\n", s.className.c_str(), s.viewportNumber, s.mode,
                     s.subMode);
    std::fflush(stderr);
    std::abort();
}

void draxelResetTransients() {
    GraphicsState& g = graphics();
    g.transientManagerAvailable = true;
    g.nextSequence = 1;
}
