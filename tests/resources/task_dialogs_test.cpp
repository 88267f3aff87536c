// The resource library's task dialogs, looked up the way the host looks them up: the
// module's dialogs of the host's task-dialog file, and nothing for another file.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "draxel/resource_format.h"
#include "draxel/task_dialog.h"

namespace {

using FindDialogsFn = int (*)(const wchar_t*, const KvResTaskDialog**);

TEST(ResourceTaskDialogs, TheFileHoldsTheModulesDialogsEachWithTextsAndButtons) {
    void* handle = dlopen(MAPPIX_BIN_DIR "/KvGeoLocationRes.dll", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto find = reinterpret_cast<FindDialogsFn>(dlsym(handle, "kvresFindTaskDialogs"));
    ASSERT_NE(find, nullptr);

    const KvResTaskDialog* dialogs = nullptr;
    const int count = find(KV_TASK_DIALOG_FILE, &dialogs);
    ASSERT_NE(dialogs, nullptr);
    std::set<std::wstring> ids;
    for (int i = 0; i < count; ++i) {
        const KvResTaskDialog& d = dialogs[i];
        ASSERT_NE(d.id, nullptr);
        SCOPED_TRACE(std::string(d.id, d.id + std::wcslen(d.id)));
        ids.insert(d.id);
        for (const wchar_t* text : {d.title, d.mainInstruction, d.content}) {
            ASSERT_NE(text, nullptr);
            EXPECT_NE(*text, L'\0');
        }
        ASSERT_NE(d.footer, nullptr);
        ASSERT_GT(d.buttonCount, 0);
        for (int b = 0; b < d.buttonCount; ++b) {
            ASSERT_NE(d.buttons[b].text, nullptr);
            EXPECT_NE(*d.buttons[b].text, L'\0');
        }
    }
    EXPECT_EQ(ids, (std::set<std::wstring>{L"Mappix.Remove", L"Mappix.ReorientMarker", L"Mappix.PlotLiveMapWarning",
                                           L"Mappix.UnitMismatch", L"Mappix.InvalidKMLFile",
                                           L"Mappix.MultipleLocationsFound", L"Mappix.OptimizeGeomapImage",
                                           L"Mappix.InitialNotification"}));
    EXPECT_EQ(ids.size(), static_cast<size_t>(count));  // no id twice

    EXPECT_EQ(find(L"/Other;component/TaskDialogs.xaml", &dialogs), 0);
    EXPECT_EQ(find(nullptr, &dialogs), 0);
    dlclose(handle);
}

}  // namespace
