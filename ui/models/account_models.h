#pragma once

// The address-book and group models of a session root (the account model is user_model.h;
// the address books are ab/). The group model's cache and requests come with the group work;
// start-up awaits the cache loads. Until then the pulls and resets the account model asks of
// the group model are recorded.

#include "ab_model.h"
#include "user_model.h"

#include <task.h>

#include <utility>
#include <vector>

namespace ui {

class GroupModel
{
public:
    Task<void> loadCache()
    {
        ++loadCacheCount;
        co_return;
    }
    Task<void> pull(bool force = true, bool quiet = false)
    {
        pullCalls.push_back({force, quiet});
        co_return;
    }
    Task<void> reset()
    {
        ++resetCount;
        co_return;
    }
    int loadCacheCount = 0;
    std::vector<std::pair<bool, bool>> pullCalls;
    int resetCount = 0;
};

} // namespace ui
