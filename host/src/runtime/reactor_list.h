#pragma once
// The host's lists of reactors (observers, callbacks): each is in a list once, and a
// notification goes over the list as it stood when it started, so that a reactor may add or
// remove reactors, itself too, while it is told. One removed meanwhile is still told this
// time; one added meanwhile is told from the next notification on.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace draxel_host {

template <class T>
class ReactorList {
public:
    // Adds a reactor not in the list yet; false (and nothing changes) for null or one
    // already there.
    bool add(T reactor) {
        if (!reactor || contains(reactor)) return false;
        m_reactors.push_back(reactor);
        return true;
    }
    // False when the reactor is not in the list.
    bool remove(T reactor) {
        auto it = std::find(m_reactors.begin(), m_reactors.end(), reactor);
        if (it == m_reactors.end()) return false;
        m_reactors.erase(it);
        return true;
    }
    bool contains(T reactor) const {
        return std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
    }

    // Calls notify(reactor) for each reactor, in the order they were added.
    template <class F>
    void notify(F&& notify) const {
        for (T reactor : snapshot()) notify(reactor);
    }
    // The reactors as they are now, for a notification that may stop early.
    std::vector<T> snapshot() const { return m_reactors; }

    size_t size() const { return m_reactors.size(); }
    bool empty() const { return m_reactors.empty(); }
    void clear() { m_reactors.clear(); }

private:
    std::vector<T> m_reactors;
};

}  // namespace draxel_host
