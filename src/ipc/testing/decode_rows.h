#pragma once

// Table rows of the reader tests: a text and what it must decode to, a message or an error kind
// (with the exact text where the text is the point of the row).

#include "data.h"
#include "decode_data_text.h"
#include "json_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace libtarnwick::ipc::testing {

struct DecodeRow
{
    const char* name;
    std::string text;
    std::variant<Data, ReaderErrorKind> want;
    std::optional<std::string> error_text = std::nullopt;
};

// Tests see payload-free summaries only; a value mismatch prints the written form.
inline std::string shown(const Data& data)
{
    return write_data_json(data);
}

inline void expect_decoded(const qel_common::Result<Data, ReaderError>& got, const DecodeRow& row)
{
    if (const auto* want = std::get_if<Data>(&row.want)) {
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_TRUE(*got == *want) << shown(*got) << " != " << shown(*want);
    } else {
        ASSERT_FALSE(got.has_value()) << shown(*got);
        EXPECT_EQ(got.error().kind, std::get<ReaderErrorKind>(row.want)) << got.error().text;
        if (row.error_text) {
            EXPECT_EQ(got.error().text, *row.error_text);
        }
    }
}

} // namespace libtarnwick::ipc::testing
