// The open stand-in: there is no application to open here, so every call is only recorded
// (<root>/var/log/open.jsonl) and succeeds.

#include "standin_call.h"

int main(int argc, char** argv)
{
    return standin::start_call("open", argc, argv) ? 0 : 1;
}
