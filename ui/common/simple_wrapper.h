#pragma once

// One mutable value shared between holders that see it change after construction (a page's live
// state read by its tab, a counter).

#include <utility>

namespace ui {

template <class T>
struct SimpleWrapper
{
    SimpleWrapper() = default;
    explicit SimpleWrapper(T initial)
        : value(std::move(initial))
    {}

    T value{};
};

} // namespace ui
