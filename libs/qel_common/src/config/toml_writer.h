#pragma once

// Our own TOML emitter: the settings files keep a fixed key order, which generic writers do not
// promise. Pretty style: plain keys first, then sub-tables; arrays one element a line, indented
// by four spaces, with a trailing comma; literal strings where TOML allows them.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qel_common::config {

struct TomlValue;
using TomlArray = std::vector<TomlValue>;

// Entries in the order they are written.
struct TomlTable
{
    std::vector<std::pair<std::string, TomlValue>> entries;

    void add(std::string key, TomlValue value);
};

struct TomlValue
{
    std::variant<std::string, bool, std::int64_t, TomlArray, TomlTable> value;

    TomlValue(std::string text)
        : value(std::move(text))
    {}
    TomlValue(const char* text)
        : value(std::string(text))
    {}
    TomlValue(bool flag)
        : value(flag)
    {}
    TomlValue(std::int64_t number)
        : value(number)
    {}
    TomlValue(TomlArray array)
        : value(std::move(array))
    {}
    TomlValue(TomlTable table)
        : value(std::move(table))
    {}
};

// The document's text. Invalid UTF-8 in a text becomes U+FFFD, so the output is always valid TOML.
std::string emit_toml(const TomlTable& document);

} // namespace qel_common::config
