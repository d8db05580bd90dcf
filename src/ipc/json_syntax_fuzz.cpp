// The input as the value of an unknown envelope key, where the scanner only validates and skips
// it: accepted exactly when nlohmann's strict parser accepts the input alone, except for the
// differences below.
//
// Expected differences, each refused by us and accepted by nlohmann:
// - a number beyond the double range (1e400): our readers refuse it as "number out of range"
//   rather than read an infinity that JSON cannot carry (RFC 8259 section 6 lets a parser
//   limit the range).
// - bytes that are not UTF-8 anywhere in the text: the decoder checks the whole frame before it
//   scans (RFC 8259 section 8.1); nlohmann looks only inside strings.
// - a NUL byte: nlohmann's parser takes it as the end of the text and judges what came before;
//   RFC 8259 allows it nowhere unescaped (not white space, and a control character in a string),
//   so we must refuse every such input.

#include "decode_data_text.h"
#include "json_scanner.h"

#include "utf8.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace libtarnwick::ipc;

// The envelope walk up to the unknown key, the skip, and the end of the envelope.
bool scanner_accepts(const std::string& text, ReaderErrorKind& why)
{
    JsonScanner s(text);
    bool more = false;
    std::string_view key;
    std::string_view name;
    const bool ok = s.peek() == Token::Object && s.begin_object() && s.next_key(true, more, key) && s.colon() &&
                    s.peek() == Token::String && s.string(name) && s.next_key(false, more, key) && s.colon() &&
                    s.skip() && s.next_key(false, more, key) && !more && s.finish();
    why = s.error().kind;
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string wrapped = "{\"t\":\"Test\",\"x\":" + input + "}";
    // The whole decoder runs too, for what it may find beyond syntax.
    (void)decode_data_text(wrapped);

    ReaderErrorKind why = ReaderErrorKind::Syntax;
    const bool valid_utf8 = qel_common::utf8::is_valid(wrapped);
    const bool ours = valid_utf8 && scanner_accepts(wrapped, why);
    if (input.find('\0') != std::string::npos) {
        if (ours) {
            std::abort();
        }
        return 0;
    }
    const bool theirs = nlohmann::json::accept(input);
    if (ours == theirs) {
        return 0;
    }
    if (!ours && theirs && (!valid_utf8 || why == ReaderErrorKind::NumberOutOfRange)) {
        return 0;
    }
    std::abort();
}
