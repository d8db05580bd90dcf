#pragma once

// Runs a python3 script of the tests with a JSON input and reads its JSON output; a missing
// python3 fails the test, naming it.

#include <nlohmann/json.hpp>

#include <string>

namespace ui::ft::testing {

nlohmann::ordered_json runPythonOracle(const std::string& script, const nlohmann::ordered_json& input);

} // namespace ui::ft::testing
