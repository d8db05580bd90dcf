#pragma once

// Lenient readers of single fields of a settings document: a missing value, or one of the wrong
// type or shape, gives the field's default.

#include <toml++/toml.h>

#include <cstdint>
#include <map>
#include <string>

namespace qel_common::config {

std::string text_or_empty(const toml::node* node);
// 0 also for an integer outside the signed 32-bit range.
std::int32_t int32_or_zero(const toml::node* node);
// A table whose values are all strings; empty otherwise.
std::map<std::string, std::string> text_map_or_empty(const toml::node* node);

} // namespace qel_common::config
