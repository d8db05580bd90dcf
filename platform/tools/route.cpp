// Stand-in for the Mac's /sbin/route: answers `route -n get default` in the Mac's layout, with
// the interface and gateway of the default route from /proc/net/route. Other arguments, or no
// default route, fail as the Mac's tool does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// /proc/net/route writes addresses as host-order hexadecimal.
std::string dotted(const std::string& hex)
{
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    std::ostringstream out;
    out << (value & 0xff) << '.' << ((value >> 8) & 0xff) << '.' << ((value >> 16) & 0xff) << '.'
        << ((value >> 24) & 0xff);
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "-n") != 0 || std::strcmp(argv[2], "get") != 0 ||
        std::strcmp(argv[3], "default") != 0) {
        std::fputs("usage: route -n get default\n", stderr);
        return 64;
    }
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
            continue;
        }
        if (destination != "00000000" || mask != "00000000") {
            continue;
        }
        std::printf("   route to: default\n"
                    "destination: default\n"
                    "       mask: default\n"
                    "    gateway: %s\n"
                    "  interface: %s\n"
                    "      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING>\n"
                    " recvpipe  sendpipe  ssthresh  rtt,msec    rttvar  hmtu     mtu     expire\n"
                    "       0         0         0         0         0         0      1500         0 \n",
                    dotted(gateway).c_str(), iface.c_str());
        return 0;
    }
    std::fputs("route: writing to routing socket: not in table\n", stderr);
    return 1;
}
