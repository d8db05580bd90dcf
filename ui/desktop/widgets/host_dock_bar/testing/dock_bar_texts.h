#pragma once

// The demo core echoes translation keys; these answer the dock bar's placeholder keys with
// English texts, so tests and screenshots see the names filled in.

#include <control.h>

#include <string>

namespace ui::testing {

inline void answerDockBarTexts()
{
    standin_core::setAnswerFunction("wire_translate", [](const standin_core::RecordedCall& call) {
        const std::string key = call.arguments.at(0).bytes;
        std::string text = key;
        if (key == "varno-controlled-by-one") {
            text = "{names} controls this computer";
        } else if (key == "varno-controlled-by-many") {
            text = "{names} control this computer";
        } else if (key == "varno-send-files-to") {
            text = "Send files to {name}";
        } else if (key == "varno-end-session-with") {
            text = "End the session with {names}";
        }
        return standin_core::Answer::value(standin_core::CoreValue::text(text));
    });
}

} // namespace ui::testing
