/*
 * Counts holders and records only the changes between none and some: two acquires followed by two
 * releases add one true and one false.
 */
#include "linux_keep_awake.h"

#include <ui_log.h>

namespace host {

void LinuxKeepAwake::acquire()
{
    if (m_holders++ == 0) {
        m_switches.push_back(true);
        ui::log::info("host", "keep awake: on");
    }
}

void LinuxKeepAwake::release()
{
    if (m_holders == 0) {
        return;
    }
    if (--m_holders == 0) {
        m_switches.push_back(false);
        ui::log::info("host", "keep awake: off");
    }
}

} // namespace host
