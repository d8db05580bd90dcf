/*
 * Checks that a Data value written as JSON and decoded again equals the original, for each entry
 * of a shared corpus. One test hands the writer's text straight to the decoder; another parses
 * that text, reverses the members of its records and decodes the result. Both can only vouch for
 * what the corpus holds, so the last test counts the distinct alternatives found in it and fails
 * when one of them is no longer covered.
 */
#include "data_corpus.h"
#include "decode_data_text.h"
#include "json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace libtarnwick::ipc {
namespace {

using testing::data_corpus;

// Reverses the members of every record object, keeping the "t"/"c" objects of the enums as
// they are: a value must not depend on the order of a record's members.
nlohmann::ordered_json reversed_records(const nlohmann::ordered_json& value)
{
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        // Elements keep their positions, because order carries meaning in an array; only the
        // records inside them are reversed.
        for (const auto& element : value) {
            out.push_back(reversed_records(element));
        }
        return out;
    }
    if (!value.is_object()) {
        return value;
    }
    // An object passes for an enum only when it has "t" and no key besides "t" and "c". So
    // {"t":1,"x":2} is a record and becomes {"x":2,"t":1}, while {"t":"A","c":{"x":1,"y":2}} keeps
    // its outer order and becomes {"t":"A","c":{"y":2,"x":1}}.
    const bool tagged =
        value.contains("t") && std::all_of(value.items().begin(), value.items().end(),
                                           [](const auto& i) { return i.key() == "t" || i.key() == "c"; });
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
    for (const auto& item : value.items()) {
        members.emplace_back(item.key(), reversed_records(item.value()));
    }
    if (!tagged) {
        std::reverse(members.begin(), members.end());
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The ordered object keeps insertion order; a plain nlohmann::json would sort the keys and
    // undo the reversal.
    for (auto& [key, member] : members) {
        out[key] = std::move(member);
    }
    return out;
}

TEST(IpcRoundTrip, EveryKindAndVariantReadsBackEqual)
{
    for (const auto& entry : data_corpus()) {
        SCOPED_TRACE(entry.name);
        const std::string text = write_data_json(entry.data);
        const auto read = decode_data_text(text);
        // A failed decode ends the test here, since the next line reads the value; a mere mismatch
        // there is recorded and the loop goes on.
        ASSERT_TRUE(read.has_value()) << read.error().text << " in " << text;
        EXPECT_TRUE(*read == entry.data) << text << " read back as " << write_data_json(*read);
    }
}

TEST(IpcRoundTrip, RecordMembersInReverseOrderReadBackEqual)
{
    for (const auto& entry : data_corpus()) {
        SCOPED_TRACE(entry.name);
        // Parsing into ordered_json keeps the writer's member order, so the reversed text really
        // differs from what the writer produces.
        const std::string text = reversed_records(nlohmann::ordered_json::parse(write_data_json(entry.data))).dump();
        const auto read = decode_data_text(text);
        ASSERT_TRUE(read.has_value()) << read.error().text << " in " << text;
        EXPECT_TRUE(*read == entry.data) << text << " read back as " << write_data_json(*read);
    }
}

TEST(IpcRoundTrip, CorpusCoversEveryKindAndVariant)
{
    // Each set holds variant indices, so several corpus entries for one alternative count once.
    std::set<std::size_t> kinds;
    std::set<std::size_t> fs_variants;
    std::set<std::size_t> keys;
    std::set<std::size_t> keyboard_variants;
    std::set<std::size_t> mouse_variants;
    std::set<std::size_t> buttons;
    std::set<std::size_t> portable_variants;
    std::set<std::size_t> events;
    std::set<std::size_t> privacy_states;
    for (const auto& entry : data_corpus()) {
        const Data& d = entry.data;
        kinds.insert(d.index());
        if (const auto* f = std::get_if<kind::FS>(&d)) {
            fs_variants.insert(f->value.index());
        }
        if (const auto* k = std::get_if<kind::Keyboard>(&d)) {
            keyboard_variants.insert(k->value.index());
            std::visit(
                [&](const auto& v) {
                    // Keyboard alternatives without a key member compile to nothing here; the
                    // others add the index of their key.
                    if constexpr (requires { v.key; }) {
                        keys.insert(v.key.index());
                    }
                },
                k->value);
        }
        if (const auto* m = std::get_if<kind::Mouse>(&d)) {
            mouse_variants.insert(m->value.index());
            // Buttons are gathered from Down alone, so each button needs a Down entry in the
            // corpus.
            if (const auto* down = std::get_if<mouse::Down>(&m->value)) {
                buttons.insert(static_cast<std::size_t>(down->button));
            }
        }
        if (const auto* p = std::get_if<kind::DataPortableService>(&d)) {
            portable_variants.insert(p->value.index());
        }
        if (const auto* w = std::get_if<kind::Whiteboard>(&d)) {
            events.insert(w->value.second.index());
        }
        if (const auto* s = std::get_if<kind::PrivacyModeState>(&d)) {
            privacy_states.insert(s->state.index());
        }
    }
    // The totals are literals: when the corpus gains an entry for a new alternative, the matching
    // number has to rise with it.
    EXPECT_EQ(kinds.size(), 65u);
    EXPECT_EQ(fs_variants.size(), 18u);
    EXPECT_EQ(keys.size(), 82u);
    EXPECT_EQ(keyboard_variants.size(), 5u);
    EXPECT_EQ(mouse_variants.size(), 8u);
    EXPECT_EQ(buttons.size(), 9u);
    EXPECT_EQ(portable_variants.size(), 11u);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(privacy_states.size(), 3u);
}

} // namespace
} // namespace libtarnwick::ipc
