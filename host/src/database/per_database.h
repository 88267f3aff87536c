#pragma once
// Host state kept beside a database (its undo history, its UCS) that goes when the database
// says goodbye.

#include <map>
#include <memory>

#include "draxel/db.h"

namespace draxel_host {

template <class T>
class PerDatabase {
public:
    PerDatabase() = default;
    // A database that outlives this (a host never stopped, torn down at exit) must not say
    // goodbye to an entry that is gone.
    ~PerDatabase() {
        for (auto& [db, entry] : m_entries) entry->db->removeReactor(entry.get());
    }
    PerDatabase(const PerDatabase&) = delete;
    PerDatabase& operator=(const PerDatabase&) = delete;

    T& get(KvDbDatabase* db) {
        auto it = m_entries.find(db);
        if (it != m_entries.end()) return it->second->value;
        auto entry = std::make_unique<Entry>(*this, db);
        Entry* raw = entry.get();
        m_entries[db] = std::move(entry);
        db->addReactor(raw);
        return raw->value;
    }
    // Looks the database up without touching it (it may be gone).
    T* find(const KvDbDatabase* db) {
        auto it = m_entries.find(db);
        return it == m_entries.end() ? nullptr : &it->second->value;
    }

private:
    struct Entry : KvDbDatabaseReactor {
        Entry(PerDatabase& o, KvDbDatabase* d) : owner(o), db(d) {}
        void goodbye(const KvDbDatabase*) override { owner.m_entries.erase(db); }  // deletes this
        PerDatabase& owner;
        KvDbDatabase* db;
        T value;
    };
    std::map<const KvDbDatabase*, std::unique_ptr<Entry>> m_entries;
};

}  // namespace draxel_host
