#pragma once
// The module's editor and document-manager reactors attached to a started host, as init
// attaches them, with the module's strings loaded. The per-document states are the module's
// and outlive the host: they are forgotten before it stops.

#include <gtest/gtest.h>

#include <memory>

#include "document/doc_info.h"
#include "reactors/doc_manager_reactor.h"
#include "reactors/editor_reactor.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel_testing/host_testing.h"
#include "support/module_resources.h"

namespace docreactors_test {

// Attaches the two reactors for the life of the object.
class AttachedReactors {
public:
    AttachedReactors() {
        KvEditor::get()->addReactor(&KvGeoEditorReactor::instance());
        kvDocManagerPtr()->addReactor(&KvGeoDocManagerReactor::instance());
    }
    ~AttachedReactors() {
        // Back to multi-document mode while the reactor hears it, so no state stays shared.
        if (shortVar(L"SDI") != 0) draxel_testing::setSysVar(L"SDI", KvResBuf::ofShort(0));
        kvDocManagerPtr()->removeReactor(&KvGeoDocManagerReactor::instance());
        KvEditor::get()->removeReactor(&KvGeoEditorReactor::instance());
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
    }
    AttachedReactors(const AttachedReactors&) = delete;
    AttachedReactors& operator=(const AttachedReactors&) = delete;

    static int16_t shortVar(const wchar_t* name) {
        KvResBuf value;
        return kvedGetVar(name, &value) == RTNORM ? value.rint : int16_t(-1);
    }
};

class DocReactorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mappix_test::useModuleResources());
        m_host = std::make_unique<draxel_testing::HostSession>();
        m_reactors = std::make_unique<AttachedReactors>();
    }
    void TearDown() override {
        m_reactors.reset();
        m_host.reset();
    }

    static KvGeoDocInfo& stateOf(KvApDocument* doc) { return *KvGeoDocInfo::get(doc); }
    static KvArray<KvString> stackOf(KvApDocument* doc) { return KvGeoDocInfo::get(doc)->commandStack; }
    static int16_t shortVar(const wchar_t* name) { return AttachedReactors::shortVar(name); }

    // Runs f with the reactors detached: what the host announces meanwhile goes unheard, as
    // before the module was loaded.
    template <class F>
    void unheard(F f) {
        KvEditor::get()->removeReactor(&KvGeoEditorReactor::instance());
        kvDocManagerPtr()->removeReactor(&KvGeoDocManagerReactor::instance());
        f();
        KvEditor::get()->addReactor(&KvGeoEditorReactor::instance());
        kvDocManagerPtr()->addReactor(&KvGeoDocManagerReactor::instance());
    }

    std::unique_ptr<draxel_testing::HostSession> m_host;
    std::unique_ptr<AttachedReactors> m_reactors;
};

}  // namespace docreactors_test
