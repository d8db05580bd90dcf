#pragma once

// The one seam for a "c" that comes before its "t", in the envelope and in every nested enum:
// the payload is to be buffered whole (`buffer_json_value`) and read by the tree readers once
// the tag is known. Until the buffered reader exists, such a message is refused here.

#include "reader_error.h"

namespace libtarnwick::ipc::engine {

template <class S, class V>
bool read_content_before_tag(S& s, V& /*out*/)
{
    return s.fail(ReaderErrorKind::PayloadBeforeTag, "payload before its tag is not read by this reader");
}

} // namespace libtarnwick::ipc::engine
