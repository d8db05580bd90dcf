// The xattr stand-in: Linux file systems carry no quarantine attribute, so every call is only
// recorded (<root>/var/log/xattr.jsonl) and succeeds.

#include "standin_call.h"

int main(int argc, char** argv)
{
    return standin::start_call("xattr", argc, argv) ? 0 : 1;
}
