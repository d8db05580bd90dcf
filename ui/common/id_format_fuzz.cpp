// Texts and selections through formatID and the three formatters: nothing crashes, every caret
// ends inside its text, and formatID gives back a text that holds anything but digits unchanged.

#include "input_formatters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using ui::EditValue;

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void checkCaret(const EditValue& value)
{
    const int length = int(value.text.size());
    check(value.selectionBase >= -1 && value.selectionBase <= length);
    check(value.selectionExtent >= -1 && value.selectionExtent <= length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8) {
        return 0;
    }
    std::int32_t base = 0;
    std::int32_t extent = 0;
    std::memcpy(&base, data, 4);
    std::memcpy(&extent, data + 4, 4);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
    const EditValue value{text, base, extent, -1, -1};

    const QString formatted = ui::formatID(text);
    QString rest = ui::trimID(text);
    if (rest.endsWith(QLatin1String("\\r")) || rest.endsWith(QLatin1String("/r"))) {
        rest.chop(2);
    }
    const bool digitsOnly = !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digitsOnly) {
        check(formatted == text);
    }
    check(ui::trimID(formatted) == ui::trimID(text));

    const EditValue old = EditValue::collapsed(text.left(text.size() / 2), 0);
    const EditValue id = ui::IDTextInputFormatter{}.formatEditUpdate(old, value);
    // Empty and unchanged texts pass as they came; every other one gets a caret inside it.
    if (!text.isEmpty() && text != old.text) {
        check(id.selectionBase == id.selectionExtent && id.selectionExtent >= 0);
        checkCaret(id);
    }

    const ui::ConnectCodeFormatter connect{[](const QString& link) { return link.right(12); }};
    const EditValue code = connect.formatEditUpdate(old, value);
    check(code.text.size() <= 11);
    check(code.selectionExtent >= 0 && code.selectionExtent <= code.text.size());

    const EditValue stripped = ui::codeWhitespaceFormatter(
        old, EditValue{text, std::clamp(base, -1, int(text.size())), std::clamp(extent, -1, int(text.size())), -1, -1});
    checkCaret(stripped);
    for (QChar c : stripped.text) {
        check(!ui::isCodeWhitespace(c));
    }
    return 0;
}
