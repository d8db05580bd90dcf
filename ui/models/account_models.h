#pragma once

// The account, address-book and group models of a session root. Their caches and requests come
// with the account work; start-up awaits the cache loads and starts the user refresh.

#include <task.h>

#include <rx.h>

#include <string>

namespace ui {

class UserModel
{
public:
    // Repeats the account request; here it records the call only.
    Task<void> refreshCurrentUser()
    {
        ++refreshCount;
        co_return;
    }

    Rx<std::string> userName;
    // The last account request's failure text, and whether the server answered it with an error.
    Rx<std::string> networkError;
    Rx<bool> isErrorFromServer{false};
    int refreshCount = 0;
};

class AbModel
{
public:
    Task<void> loadCache()
    {
        ++loadCacheCount;
        co_return;
    }
    int loadCacheCount = 0;
};

class GroupModel
{
public:
    Task<void> loadCache()
    {
        ++loadCacheCount;
        co_return;
    }
    int loadCacheCount = 0;
};

} // namespace ui
