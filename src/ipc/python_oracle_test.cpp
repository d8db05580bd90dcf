/*
 * Checks the JSON writer and reader against an independent Python implementation. The fixture
 * writes each corpus value to text; the tests send those texts, or a large set of floats, to a
 * Python script in one request per test and judge its JSON answer. One direction has Python
 * reproduce our bytes, the other has our reader take what Python wrote.
 */
#include "data_corpus.h"
#include "decode_data_text.h"
#include "json_output.h"
#include "json_writer.h"

#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <random>

namespace libtarnwick::ipc {
namespace {

namespace peers = qel_common::testing;

std::filesystem::path peer_script()
{
    return peers::source_dir() / "src/ipc/testing/json_peer.py";
}

// Runs the Python peer in `mode` on a JSON request and returns its JSON answer.
nlohmann::json ask_python(std::string_view mode, const std::string& request)
{
    const auto run =
        peers::run_command({std::string(peers::kDebianPython), peer_script().string(), std::string(mode)}, request);
    // Not an ASSERT, which cannot be used in a function that returns a value. The run goes on to
    // the parse below, which gives a discarded value instead of throwing on bad output; the
    // callers' is_array check then stops the test.
    EXPECT_EQ(run.exit_code, 0) << "the Python peer failed";
    return nlohmann::json::parse(run.out, nullptr, false);
}

// Each text travels as a JSON string inside the array, so Python receives its exact bytes and not
// an already parsed value: {"a":1} is sent as "{\"a\":1}".
std::string texts_request(const std::vector<std::string>& texts)
{
    std::string request = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        request += i ? "," : "";
        write_json_string(request, texts[i]);
    }
    return request + "]";
}

class IpcPythonOracle : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a missing Python fails the test
    // and does not skip it.
    void SetUp() override
    {
        const auto missing = peers::missing_program(peers::kDebianPython, "python3");
        ASSERT_TRUE(missing.empty()) << missing;
        for (const auto& entry : testing::data_corpus()) {
            names.push_back(entry.name);
            values.push_back(entry.data);
            texts.push_back(write_data_json(entry.data));
        }
    }

    // Parallel lists: index i is the same corpus entry in all three.
    std::vector<std::string> names;
    std::vector<Data> values;
    std::vector<std::string> texts;
};

TEST_F(IpcPythonOracle, PythonReEmitsOurExactBytes)
{
    const auto failures = ask_python("same-bytes", texts_request(texts));
    ASSERT_TRUE(failures.is_array());
    for (const auto& failure : failures) {
        ADD_FAILURE() << failure.get<std::string>();
    }
}

TEST_F(IpcPythonOracle, WhatPythonWritesReadsBackEqual)
{
    const auto rewritten = ask_python("rewrite", texts_request(texts));
    ASSERT_TRUE(rewritten.is_array());
    // Must hold before the loop, which indexes the answer by the position of our own values.
    ASSERT_EQ(rewritten.size(), values.size());
    // In the order the script returns the forms of each text, since the position picks the label.
    const char* forms[] = {"ascii escapes", "indented", "record members reversed"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t form = 0; form < 3; ++form) {
            SCOPED_TRACE(names[i] + ", " + forms[form]);
            const auto text = rewritten[i][form].get<std::string>();
            const auto read = decode_data_text(text);
            ASSERT_TRUE(read.has_value()) << read.error().text << " in " << text;
            EXPECT_TRUE(*read == values[i]) << text;
        }
    }
}

TEST_F(IpcPythonOracle, FloatsAreShortestAndExact)
{
    // Edge cases by bit pattern: both zeros, the smallest and largest subnormal, the smallest
    // normal, the largest finite value of each sign, then 1.0, 0.5 and 2^24 among others.
    std::vector<std::uint32_t> patterns = {
        0x00000000, 0x80000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF,
        0x3F800000, 0x3F000000, 0x4B800000, 0x5368D4A5, 0x33D6BF95, 0x358637BD, 0x2EDBE6FF,
    };
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(20261221);
    // The 14 is the length of the list above and must follow it to keep 100,000 random values.
    while (patterns.size() < 100'000 + 14) {
        const std::uint32_t bits = random();
        if (std::isfinite(std::bit_cast<float>(bits))) {
            patterns.push_back(bits);
        }
    }
    std::string request = "[";
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string text;
        write_json_f32(text, std::bit_cast<float>(patterns[i]));
        request += (i ? ",[" : "[") + std::to_string(patterns[i]) + ",\"" + text + "\"]";
    }
    request += "]";
    const auto failures = ask_python("f32", request);
    ASSERT_TRUE(failures.is_array());
    // The message is evaluated only on failure, so front() is not called on an empty array.
    EXPECT_TRUE(failures.empty()) << failures.size() << " values, first: " << failures.front().get<std::string>();
}

} // namespace
} // namespace libtarnwick::ipc
