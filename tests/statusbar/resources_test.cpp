// The status-bar item's icon and menu, read from the resource library through the host.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "draxel/resources.h"
#include "platform/dynlib.h"

namespace {

// The library handle is held for the length of the test, and icon and menu are loaded from it by
// number, then checked through the host's resource calls. The guards for icon and menu are
// declared after the library, so they are destroyed before it is freed.
struct Library {
    Library() : handle(platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll")) {}
    ~Library() {
        if (handle) platform::freeLibrary(handle);
    }
    void* handle;
};

TEST(TrayItemResources, TheIconAndTheMenuLoadByTheirIds) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << platform::lastLibraryError();

    std::unique_ptr<KvIcon, void (*)(KvIcon*)> icon(kvLoadIcon(lib.handle, 2587), kvDestroyIcon);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width(), 16);
    ASSERT_EQ(icon->height(), 16);
    const auto& px = icon->pixels();
    EXPECT_EQ(px[0] >> 24, 0u) << "the corner is transparent";
    // Pixels are stored row by row with alpha in the top byte, so row 8, column 8 of the 16-wide
    // icon is index 8 * 16 + 8 = 136.
    EXPECT_EQ(px[8 * 16 + 8] >> 24, 0xFFu) << "the middle is opaque";

    std::unique_ptr<KvMenu, void (*)(KvMenu*)> menu(kvLoadMenu(lib.handle, 2593), kvDestroyMenu);
    ASSERT_NE(menu, nullptr);
    KvMenu* popup = menu->subMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->itemCount(), 1u);
    EXPECT_EQ(popup->item(0).id, 2594u);
    EXPECT_EQ(popup->item(0).text, L"Display &Balloon Notifications");
    EXPECT_FALSE(menu->isChecked(2594));
    EXPECT_TRUE(menu->checkItem(2594, true)) << "found in the submenu";
    EXPECT_TRUE(popup->isChecked(2594));
    EXPECT_FALSE(menu->checkItem(9999, true));

    // A failed load gives null: for an unused id, for a menu item's id used as a menu id, and for
    // a null library.
    EXPECT_EQ(kvLoadIcon(lib.handle, 2588), nullptr);
    EXPECT_EQ(kvLoadMenu(lib.handle, 2594), nullptr);
    EXPECT_EQ(kvLoadIcon(nullptr, 2587), nullptr);
    EXPECT_EQ(kvLoadMenu(nullptr, 2593), nullptr);
}

}  // namespace
