#pragma once

// A tree buffered from a JSON text for tests; it keeps the text that the tree's views point into.

#include "buffered_content.h"
#include "json_scanner.h"

#include <string>

namespace libtarnwick::ipc::testing {

class BufferedTree
{
public:
    explicit BufferedTree(std::string json)
        : text_(std::move(json))
        , scanner_(text_)
    {
        ok_ = buffer_json_value(scanner_, arena_, root_) && scanner_.finish();
    }
    BufferedTree(const BufferedTree&) = delete;
    BufferedTree& operator=(const BufferedTree&) = delete;

    bool ok() const { return ok_; }
    const ReaderError& error() const { return scanner_.error(); }
    const BufferedContent& root() const { return root_; }

private:
    std::string text_;
    JsonScanner scanner_;
    ContentArena arena_;
    BufferedContent root_;
    bool ok_ = false;
};

} // namespace libtarnwick::ipc::testing
