#pragma once

// Keep-awake on Linux: no system call is made; the holders are counted and every switch on or
// off is recorded, so that callers can be checked.

#include "keep_awake.h"

#include <vector>

namespace host {

class LinuxKeepAwake final : public KeepAwake
{
public:
    void acquire() override;
    void release() override;
    bool isOn() const override { return m_holders > 0; }

    // Each switch, in order: true for on, false for off.
    const std::vector<bool>& switches() const { return m_switches; }

private:
    int m_holders = 0;
    std::vector<bool> m_switches;
};

} // namespace host
