// Typed and pasted text from outside: the parse never fails, its result holds no white space,
// and parsing the result again gives the same result.

#include "home_helpers.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString parsed = ui::parseConnectInput(text);
    if (parsed.contains(space) || ui::parseConnectInput(parsed) != parsed) {
        __builtin_trap();
    }
    (void)ui::isCodeComplete(text);
    return 0;
}
