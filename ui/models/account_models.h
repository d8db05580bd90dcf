#pragma once

// The address-book and group models of a session root (the account model is user_model.h; the
// address books are ab/, the groups group_model.h). Start-up awaits both cache loads.

#include "ab_model.h"
#include "group_model.h"
#include "user_model.h"
