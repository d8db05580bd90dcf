/*
 * Starts a new python3 process per call, writes the whole input to it and blocks until it exits,
 * for 60 seconds at most.
 */
#include "python_oracle.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace ui::ft::testing {

nlohmann::ordered_json runPythonOracle(const std::string& script, const nlohmann::ordered_json& input)
{
    QProcess python;
    python.start(QStringLiteral(FT_PYTHON), {QString::fromStdString(script)});
    if (!python.waitForStarted(10'000)) {
        ADD_FAILURE() << "python3 (" << FT_PYTHON << ") is missing: it is the oracle of this test";
        return nullptr;
    }
    const auto text = input.dump();
    python.write(text.data(), qint64(text.size()));
    // Ends the script's standard input, without which a script reading to the end would wait.
    python.closeWriteChannel();
    if (!python.waitForFinished(60'000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 " << script << " failed: " << python.readAllStandardError().toStdString();
        return nullptr;
    }
    // Output that is not JSON gives a discarded value, not an exception.
    return nlohmann::ordered_json::parse(python.readAllStandardOutput().toStdString(), nullptr, false);
}

} // namespace ui::ft::testing
