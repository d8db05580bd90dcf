/* The C compiler's reading of the core's value layout, as a second opinion beside the C++ one. */
#include "core_abi.h"

#include <stddef.h>
#include <stdio.h>

/* Each assertion is checked while compiling. The expected offsets need eight-byte pointers: the
   list's items pointer follows its count at 16, and the release function follows its context at
   40. */
_Static_assert(offsetof(WireValue, tag) == 0, "tag at 0");
_Static_assert(offsetof(WireValue, value) == 8, "value at 8");
_Static_assert(offsetof(WireValue, value.list.count) == 8, "list count at 8");
_Static_assert(offsetof(WireValue, value.list.items) == 16, "list items at 16");
_Static_assert(offsetof(WireValue, value.typed_array.type) == 8, "typed array type at 8");
_Static_assert(offsetof(WireValue, value.typed_array.count) == 16, "typed array count at 16");
_Static_assert(offsetof(WireValue, value.typed_array.data) == 24, "typed array data at 24");
_Static_assert(offsetof(WireValue, value.external_typed_array.release_context) == 32, "release context at 32");
_Static_assert(offsetof(WireValue, value.external_typed_array.release) == 40, "release function at 40");
/* The offset would also hold for a wider flag, so the size is checked with it. */
_Static_assert(offsetof(WireValue, value.boolean) == 8 && sizeof(((WireValue*)0)->value.boolean) == 1,
               "bool is one byte at 8");
/* With ptr at 0, a record's address is also the address of its storage pointer. */
_Static_assert(offsetof(wire_uint_8_list, ptr) == 0, "byte storage first");
_Static_assert(offsetof(wire_int_32_list, ptr) == 0, "int storage first");
_Static_assert(offsetof(wire_StringList, ptr) == 0, "string storage first");
_Static_assert(sizeof(bool) == 1, "one-byte bool");

/* Has nothing left to test: a program that runs has passed every assertion. */
int main(void)
{
    printf("core ABI layout holds under C11\n");
    return 0;
}
