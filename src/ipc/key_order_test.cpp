// Key order never changes a message: every sample of the corpus, its objects reordered at every
// level by us and shuffled by Debian's Python, decodes equal to the "t"-first text.

#include "data_corpus.h"
#include "decode_data_text.h"
#include "json_output.h"
#include "json_writer.h"

#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace libtarnwick::ipc {
namespace {

namespace peers = qel_common::testing;
using Json = nlohmann::ordered_json;

// Visits an object before its members, so a counter in `visit` numbers the objects in a fixed
// pre-order that is the same for each copy of one message. `visit` may replace the object it is
// given: the walk then goes on into the new members.
void for_each_object(Json& value, const std::function<void(Json&)>& visit)
{
    if (value.is_object()) {
        visit(value);
        for (auto& member : value) {
            for_each_object(member, visit);
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            for_each_object(element, visit);
        }
    }
}

// The object's members in the order `order` gives (indices into its present order).
Json reordered(const Json& object, const std::vector<std::size_t>& order)
{
    // The members are copied into a vector first because `order` names them by index.
    std::vector<std::pair<std::string, Json>> members;
    for (const auto& item : object.items()) {
        members.emplace_back(item.key(), item.value());
    }
    Json out = Json::object();
    for (const std::size_t i : order) {
        // `ordered_json` appends a new key at the end, so the order of insertion is the order of
        // the dump: members t, c with order {1, 0} come out as c, t. `order` must hold each index
        // once, or members would be lost.
        out[members[i].first] = members[i].second;
    }
    return out;
}

// Every order of one object's members (up to 4 members; beyond, every rotation of both
// directions), the other objects as they are.
std::vector<std::string> orders_at_every_level(const Json& message)
{
    std::vector<std::string> texts;
    // The number of objects fixes the range of `target`; each target is the pre-order position of
    // the one object to reorder.
    std::size_t objects = 0;
    Json copy = message;
    for_each_object(copy, [&](Json&) { ++objects; });
    for (std::size_t target = 0; target < objects; ++target) {
        Json probe = message;
        std::size_t at = 0;
        std::size_t size = 0;
        for_each_object(probe, [&](Json& object) {
            // `at` advances on each object, matching or not, so exactly one object is measured.
            if (at++ == target) {
                size = object.size();
            }
        });
        std::vector<std::vector<std::size_t>> orders;
        std::vector<std::size_t> order(size);
        for (std::size_t i = 0; i < size; ++i) {
            order[i] = i;
        }
        // Four members give 24 orders. Five would give 120, so from there on each rotation and its
        // reverse are taken: 10 orders for five members.
        if (size <= 4) {
            // `next_permutation` reaches every order only when it starts from the ascending one,
            // which the loop above has set up. An object with no members or one still gives one
            // order.
            do {
                orders.push_back(order);
            } while (std::next_permutation(order.begin(), order.end()));
        } else {
            for (std::size_t r = 0; r < size; ++r) {
                orders.push_back(order);
                std::vector<std::size_t> back(order.rbegin(), order.rend());
                orders.push_back(back);
                // Moves the first index to the end: 0 1 2 3 4 becomes 1 2 3 4 0.
                std::rotate(order.begin(), order.begin() + 1, order.end());
            }
        }
        for (const auto& o : orders) {
            Json variant = message;
            // The walk before has left the counter at its end; without the reset no object would
            // match and each variant would equal the message.
            at = 0;
            for_each_object(variant, [&](Json& object) {
                if (at++ == target) {
                    // The walk goes on into the reordered members, but `at` is already past
                    // `target`, so no second object is changed.
                    object = reordered(object, o);
                }
            });
            texts.push_back(variant.dump());
        }
    }
    return texts;
}

// A corpus entry as the writer puts it, with the value decoded from that text. This decoded value,
// not the corpus entry itself, is what the variants are compared with.
struct Sample
{
    std::string name;
    std::string text;
    Data value;
};

std::vector<Sample> samples()
{
    std::vector<Sample> out;
    for (auto& entry : testing::data_corpus()) {
        std::string text = write_data_json(entry.data);
        auto decoded = decode_data_text(text);
        // `ASSERT_TRUE` returns without a value and so can't be used in this function. A text that
        // fails to decode is reported here and left out of the samples.
        EXPECT_TRUE(decoded.has_value()) << entry.name;
        if (decoded) {
            out.push_back({entry.name, std::move(text), std::move(*decoded)});
        }
    }
    return out;
}

TEST(IpcKeyOrder, EveryOrderAtEveryLevel)
{
    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const Json message = Json::parse(sample.text);
        for (const auto& text : orders_at_every_level(message)) {
            const auto got = decode_data_text(text);
            // Ends the test before `*got` is read from a failed decode.
            ASSERT_TRUE(got.has_value()) << text << ": " << got.error().text;
            EXPECT_TRUE(*got == sample.value) << text;
        }
    }
}

TEST(IpcKeyOrder, PythonPermutedCorpus)
{
    const auto missing = peers::missing_program(peers::kDebianPython, "python3");
    ASSERT_TRUE(missing.empty()) << missing;
    const auto all = samples();
    std::string request = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        request += i ? "," : "";
        // Each text travels as a JSON string inside one array, so a single run of the peer serves
        // the whole corpus and answers are matched to samples by index.
        write_json_string(request, all[i].text);
    }
    request += "]";
    const auto run = peers::run_command({std::string(peers::kDebianPython),
                                         (peers::source_dir() / "src/ipc/testing/json_peer.py").string(), "permuted"},
                                        request);
    ASSERT_EQ(run.exit_code, 0) << "the Python peer failed";
    const auto answer = nlohmann::json::parse(run.out);
    ASSERT_EQ(answer.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_EQ(answer[i].size(), 6u);
        for (const auto& variant : answer[i]) {
            const auto text = variant.get<std::string>();
            const auto got = decode_data_text(text);
            ASSERT_TRUE(got.has_value()) << text << ": " << got.error().text;
            EXPECT_TRUE(*got == all[i].value) << text;
        }
    }
}

} // namespace
} // namespace libtarnwick::ipc
