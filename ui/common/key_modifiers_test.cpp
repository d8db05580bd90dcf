/*
 * Checks how Control and Cmd are read from Qt's modifier flags under both platform mappings. Each
 * table row is run with the platform passed explicitly, so one host covers both, and the last
 * checks use the host's default.
 */
#include "key_modifiers.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(KeyModifierHelper, ControlAndCmdByPlatform)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool macControl, macCmd, linuxControl, linuxCmd;
    };
    const Qt::KeyboardModifiers none;
    // The rows cover each of the two flags alone, both together, neither, and mixes with unrelated
    // modifiers, which must not change the answer.
    const std::vector<Case> cases = {
        {none, false, false, false, false},
        {Qt::ControlModifier, false, true, true, false},
        {Qt::MetaModifier, true, false, false, true},
        {Qt::ControlModifier | Qt::MetaModifier, true, true, true, true},
        {Qt::ShiftModifier | Qt::AltModifier, false, false, false, false},
        {Qt::ShiftModifier | Qt::ControlModifier, false, true, true, false},
        {Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier, true, false, false, true},
        {Qt::GroupSwitchModifier, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Prints the flags in hex with a failure, since the expectations in the loop are the same
        // for every row.
        SCOPED_TRACE(::testing::Message() << std::hex << c.modifiers.toInt());
        EXPECT_EQ(isControlHeld(c.modifiers, KeyPlatform::macOS), c.macControl);
        EXPECT_EQ(isCmdHeld(c.modifiers, KeyPlatform::macOS), c.macCmd);
        EXPECT_EQ(isControlHeld(c.modifiers, KeyPlatform::linuxDesktop), c.linuxControl);
        EXPECT_EQ(isCmdHeld(c.modifiers, KeyPlatform::linuxDesktop), c.linuxCmd);
    }
    // This build runs on Linux.
    EXPECT_EQ(kHostKeyPlatform, KeyPlatform::linuxDesktop);
    // Leaving out the platform argument exercises the default taken from kHostKeyPlatform.
    EXPECT_TRUE(isControlHeld(Qt::ControlModifier));
    EXPECT_TRUE(isCmdHeld(Qt::MetaModifier));
}

} // namespace
} // namespace ui
