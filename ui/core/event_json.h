#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace ui {

// The usual global event is a flat ASCII object of texts, integers, booleans and nulls. This
// scanner builds exactly the tree nlohmann::ordered_json::parse builds for such a text, without
// the general lexer's per-character token copy and locale query. False for anything it does not
// take: nested values, fractions and exponents, \u escapes, bytes beyond ASCII, errors; the
// caller then parses the text the general way, which also gives the same error.
// The tree is built in `tree`, reusing what an earlier event left there (its member list, its
// texts' buffers), so that a recycled tree costs no allocation; after false it holds nothing of
// meaning.
bool parseFlatObject(std::string_view text, nlohmann::ordered_json& tree);

} // namespace ui
