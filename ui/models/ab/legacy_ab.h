#pragma once

// The one book of a server without the personal-book endpoint, written to the server as a
// whole. Its pull and edits come with the legacy-server work; until then they behave like the
// placeholder's: nothing sent, nothing changed.

#include "dummy_ab.h"

namespace ui {

class LegacyAb : public DummyAb
{
public:
    using DummyAb::DummyAb;

    std::string name() const override { return kLegacyAddressBookName; }
    bool canWrite() const override { return true; }
};

} // namespace ui
