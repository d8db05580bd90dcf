// The chown stand-in: Debian has no group "wheel", which is root's group (0) on a Mac. The call
// is recorded, "wheel" as the group of an OWNER:GROUP operand becomes 0, and the real chown runs.

#include "standin_call.h"

#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (!standin::start_call("chown", argc, argv)) {
        return 1;
    }
    std::vector<std::string> args = {"/bin/chown"};
    bool owner_seen = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The first operand that is no option is the owner.
        if (!owner_seen && (arg.empty() || arg.front() != '-')) {
            owner_seen = true;
            if (arg.ends_with(":wheel")) {
                arg.replace(arg.size() - 5, 5, "0");
            }
        }
        args.push_back(arg);
    }
    std::vector<char*> exec_args;
    for (auto& arg : args) {
        exec_args.push_back(arg.data());
    }
    exec_args.push_back(nullptr);
    ::execv(exec_args[0], exec_args.data());
    return 126;
}
