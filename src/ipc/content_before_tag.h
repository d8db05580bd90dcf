#pragma once

// The one seam for a "c" that comes before its "t", in the envelope and in every nested enum.
// From the text, the payload is buffered whole into a tree (`buffer_json_value`, the nesting
// budget carried on); inside a tree it is simply kept in place. Once the tag is known, the same
// engine routines read it through the tree source.

#include "buffered_content.h"
#include "json_scanner.h"
#include "tree_source.h"

namespace libtarnwick::ipc::engine {

// A held payload: its tree, and for the text source the arena it lives in (empty until used).
template <class S>
struct Held;

template <>
struct Held<JsonScanner>
{
    ContentArena arena;
    BufferedContent tree;
};

template <>
struct Held<TreeSource>
{
    const BufferedContent* tree = nullptr;
};

inline bool hold_content(JsonScanner& s, Held<JsonScanner>& held)
{
    return buffer_json_value(s, held.arena, held.tree);
}

inline bool hold_content(TreeSource& s, Held<TreeSource>& held)
{
    held.tree = s.hold();
    return held.tree != nullptr;
}

// `read(source)` over the held payload; its error becomes the text source's error.
template <class Read>
bool read_held_content(JsonScanner& s, Held<JsonScanner>& held, Read&& read)
{
    TreeSource tree(held.tree, s.kind_name());
    if (read(tree)) {
        return true;
    }
    s.fail(tree.error().kind, {});
    s.replace_error(tree.error().kind, tree.error().text);
    return false;
}

template <class Read>
bool read_held_content(TreeSource& s, Held<TreeSource>& held, Read&& read)
{
    return s.read_held(held.tree, read);
}

} // namespace libtarnwick::ipc::engine
