#include "commands/ang_suppressor.h"

KvGeoAngSuppressor::KvGeoAngSuppressor() : m_db(kvdbWorkingDatabase()) {
    if (!m_db) return;
    m_dbmod = kvdbGetDbmod(m_db);
    m_angbase = m_db->angbase();
    m_angdir = m_db->angdir();
    m_db->setAngbase(0.0);
    m_db->setAngdir(false);
    m_ownBits = kvdbGetDbmod(m_db) & ~m_dbmod;
}

KvGeoAngSuppressor::~KvGeoAngSuppressor() {
    if (!m_db) return;
    // The saved "DBMOD" only takes back the angle settings' own change: a marker placed
    // meanwhile still counts as a modification of the drawing.
    const int32_t changedMeanwhile = kvdbGetDbmod(m_db) & ~m_ownBits;
    m_db->setAngbase(m_angbase);
    m_db->setAngdir(m_angdir);
    kvdbSetDbmod(m_db, m_dbmod | changedMeanwhile);
}
