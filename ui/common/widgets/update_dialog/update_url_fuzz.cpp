// Release addresses come from the update check: the derivation never touches the scheme, host,
// port, query or fragment, keeps the number of path segments, and changes a segment only from
// "tag" to "download".

#include "update_address.h"

#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string derived = ui::downloadAddressOf(text);
    (void)ui::releaseVersionOf(derived);
    if (text.find("tag") == std::string::npos && derived != text) {
        __builtin_trap();
    }
    const QUrl before(QString::fromStdString(text), QUrl::StrictMode);
    if (!before.isValid() || before.host().isEmpty()) {
        return 0;
    }
    const QUrl after(QString::fromStdString(derived), QUrl::StrictMode);
    if (!after.isValid() || after.scheme() != before.scheme() || after.authority() != before.authority() ||
        after.query(QUrl::FullyEncoded) != before.query(QUrl::FullyEncoded) ||
        after.fragment(QUrl::FullyEncoded) != before.fragment(QUrl::FullyEncoded)) {
        __builtin_trap();
    }
    const QStringList from = before.path(QUrl::FullyEncoded).split('/');
    const QStringList to = after.path(QUrl::FullyEncoded).split('/');
    if (from.size() != to.size()) {
        __builtin_trap();
    }
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (from[i] != to[i] && !(from[i] == "tag" && to[i] == "download")) {
            __builtin_trap();
        }
    }
    return 0;
}
