// Stand-in for the Mac's /usr/sbin/networksetup: answers `networksetup -getmacaddress IF` in the
// Mac's layout from /sys/class/net/IF/address. Other arguments fail.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// Looks up the address of one network interface in sysfs and prints it; a bad name and a missing
// or empty address give the same message and exit code 1.
int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-getmacaddress") != 0) {
        std::fputs("usage: networksetup -getmacaddress hardwareport\n", stderr);
        return 64;
    }
    const std::string name = argv[2];
    // The name becomes one path component, so a slash or dot name would lead to another folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        std::fprintf(stderr, "%s is not a hardware port\n", name.c_str());
        return 1;
    }
    std::ifstream file("/sys/class/net/" + name + "/address");
    std::string address;
    if (!std::getline(file, address) || address.empty()) {
        std::fprintf(stderr, "%s is not a hardware port\n", name.c_str());
        return 1;
    }
    std::printf("Ethernet Address: %s (Device: %s)\n", address.c_str(), name.c_str());
    return 0;
}
