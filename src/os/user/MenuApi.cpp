// The system menu and thread input attachment.

#include <algorithm>
#include <cwchar>

#include "os/kernel/LastError.h"
#include "os/user/UserInternal.h"
#include "os/user/WinUser.h"

using os::user::MenuRecord;
using os::user::UserState;
using os::user::WindowRecord;

namespace {

// Seven items, with the separator (id 0) at position 5.
std::vector<MenuRecord::Item> DefaultSystemMenu()
{
    return {{SC_RESTORE, MF_STRING, L"&Restore"},
            {SC_MOVE, MF_STRING, L"&Move"},
            {SC_SIZE, MF_STRING, L"&Size"},
            {SC_MINIMIZE, MF_STRING, L"Mi&nimize"},
            {SC_MAXIMIZE, MF_STRING, L"Ma&ximize"},
            {0, MF_SEPARATOR, L""},
            {SC_CLOSE, MF_STRING, L"&Close\tAlt+F4"}};
}

// The item an operation names, by command or by position; end() of the items when there is none.
std::vector<MenuRecord::Item>::iterator FindItem(MenuRecord& menu, UINT position, UINT flags)
{
    if (flags & MF_BYPOSITION)
        return position < menu.items.size() ? menu.items.begin() + position : menu.items.end();
    return std::find_if(menu.items.begin(), menu.items.end(),
                        [&](const MenuRecord::Item& item) { return !(item.flags & MF_SEPARATOR) && item.id == position; });
}

// Erasing shifts every later item down one position. An unknown handle fails with
// ERROR_INVALID_MENU_HANDLE; a missing item fails with ERROR_MENU_ITEM_NOT_FOUND.
BOOL RemoveItem(HMENU handle, UINT position, UINT flags)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto it = state.menus.find(handle);
    if (it == state.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    auto item = FindItem(*it->second, position, flags);
    if (item == it->second->items.end()) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    it->second->items.erase(item);
    return TRUE;
}

} // namespace

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    WindowRecord* window = state.FindLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Reverting drops the menu from the table, so its old handle fails in every menu call. The
    // next call without revert builds a fresh default menu under a new handle.
    if (revert) {
        if (window->systemMenu)
            state.menus.erase(window->systemMenu);
        window->systemMenu = nullptr;
        return nullptr;
    }
    // The menu is built on first request. Later calls return the same handle until a revert.
    if (!window->systemMenu) {
        auto menu = std::make_shared<MenuRecord>();
        menu->handle = state.NewMenuHandleLocked();
        menu->window = hwnd;
        menu->items = DefaultSystemMenu();
        state.menus.emplace(menu->handle, menu);
        window->systemMenu = menu->handle;
    }
    return window->systemMenu;
}

// DeleteMenu and RemoveMenu share one implementation and behave the same.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return RemoveItem(menu, position, flags);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return RemoveItem(menu, position, flags);
}

int GetMenuItemCount(HMENU handle)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto it = state.menus.find(handle);
    if (it == state.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    // An unknown handle gives -1 with ERROR_INVALID_MENU_HANDLE.
    return static_cast<int>(it->second->items.size());
}

UINT GetMenuItemID(HMENU handle, int position)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto it = state.menus.find(handle);
    // Positions only. A separator gives 0. Out of range gives (UINT)-1 without setting an error.
    if (it == state.menus.end() || position < 0 ||
        static_cast<std::size_t>(position) >= it->second->items.size())
        return static_cast<UINT>(-1);
    return it->second->items[static_cast<std::size_t>(position)].id;
}

int GetMenuStringW(HMENU handle, UINT item, LPWSTR buffer, int bufferLength, UINT flags)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    auto it = state.menus.find(handle);
    if (it == state.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return 0;
    }
    auto found = FindItem(*it->second, item, flags);
    // A missing item gives 0 and sets no error.
    if (found == it->second->items.end())
        return 0;
    const std::wstring& text = found->text;
    // Without a usable buffer, the text length is returned. The text includes '&' marks and tab
    // suffixes.
    if (!buffer || bufferLength <= 0)
        return static_cast<int>(text.size());
    // Truncated to leave room for the terminator. "&Close\tAlt+F4" (13 characters) with
    // bufferLength 6 copies "&Clos" and returns 5.
    int count = std::min<int>(static_cast<int>(text.size()), bufferLength - 1);
    std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(count));
    buffer[count] = L'\0';
    return count;
}

BOOL AttachThreadInput(DWORD attachThreadId, DWORD toThreadId, BOOL)
{
    UserState& state = UserState::Instance();
    std::lock_guard lock(state.mutex);
    // Only checks that the two threads differ and both have queues. On success it returns TRUE and
    // changes no state; the third argument is ignored.
    if (attachThreadId == toThreadId || !state.queues.count(attachThreadId) || !state.queues.count(toThreadId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
