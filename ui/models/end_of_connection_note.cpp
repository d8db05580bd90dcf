/*
 * Decides through a chain of early exits whether to ask for a note: the local option first, then
 * the session's audit texts from the core, and last, when this side closes, whether closing ends
 * the connection. The first answer that settles it spares the calls after it.
 */
#include "end_of_connection_note.h"

#include "ffi.h"

#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

#include <string>

namespace ui {

namespace {

constexpr const char* kLogTarget = "models";

// A failed call counts as its empty answer: no note is asked on a guess.
std::string coreText(const char* what, CoreResult<std::string> answer)
{
    if (!answer) {
        log::warn(kLogTarget, std::string(what) + " failed: " + answer.error().message);
        return {};
    }
    return answer.value();
}

} // namespace

bool allowAskForNoteAtEndOfConnection(const std::shared_ptr<FFI>& root, bool closedByThisSide)
{
    if (!root) {
        return false;
    }
    UiInstance& instance = root->instance;
    const bridge::SessionId& session = root->sessionId;
    if (!mainGetLocalBoolOptionSync(instance, "allow-ask-for-note")) {
        return false;
    }
    if (coreText("sessionGetAuditServerSync",
                 callCore(instance, [&](auto& core) { return core.sessionGetAuditServerSync(session, "conn"); }))
            .empty()) {
        return false;
    }
    if (coreText("sessionGetAuditGuid",
                 callCore(instance, [&](auto& core) { return core.sessionGetAuditGuid(session); }))
            .empty()) {
        return false;
    }
    // The test is reversed here: a text that is already there means the note was written, so it is
    // not asked for again.
    if (!coreText("sessionGetLastAuditNote",
                  callCore(instance, [&](auto& core) { return core.sessionGetLastAuditNote(session); }))
             .empty()) {
        return false;
    }
    if (!closedByThisSide) {
        return true;
    }
    auto ends = callCore(instance, [&](auto& core) { return core.willSessionCloseCloseSession(session); });
    // A failed call counts as a connection that goes on, so no note is asked for.
    if (!ends) {
        log::warn(kLogTarget, "willSessionCloseCloseSession failed: " + ends.error().message);
        return false;
    }
    return ends.value();
}

} // namespace ui
