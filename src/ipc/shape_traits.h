#pragma once

// Which standard container a member type is, for the shape routines of writer and readers.

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace libtarnwick::ipc {

template <class T>
struct detail_is_optional : std::false_type
{};
template <class T>
struct detail_is_optional<std::optional<T>> : std::true_type
{};
template <class T>
struct detail_is_vector : std::false_type
{};
template <class T>
struct detail_is_vector<std::vector<T>> : std::true_type
{};
template <class T>
struct detail_is_pair : std::false_type
{};
template <class A, class B>
struct detail_is_pair<std::pair<A, B>> : std::true_type
{};
template <class T>
struct detail_is_map : std::false_type
{};
template <class V>
struct detail_is_map<std::map<std::string, V>> : std::true_type
{};

} // namespace libtarnwick::ipc
