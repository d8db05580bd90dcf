/*
 * Turns a peer record's JSON text into forwarding rules and checks a port typed as text. Decoding
 * stops at the first item of another form and returns an error instead of the rules gathered so
 * far, so a caller gets either the whole list or a reason.
 */
#include "port_forward_rules.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace ui {
namespace {

using Json = nlohmann::json;

qel_common::Error invalid(std::string text)
{
    return qel_common::make_error(qel_common::ErrorKind::InvalidData, std::move(text));
}

// Integers only: 80.0 or "80" are not ports.
bool isPort(const Json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= std::uint64_t(kMaxPort);
    }
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kMaxPort;
}

} // namespace

qel_common::Result<std::vector<PortForward>> decodePortForwards(std::string_view record)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in the error below.
    const Json peer = Json::parse(record, nullptr, false);
    if (!peer.is_object()) {
        return invalid("the peer record is not a JSON object");
    }
    const auto list = peer.find("port_forwards");
    if (list == peer.end() || !list->is_array()) {
        return invalid("the peer record has no \"port_forwards\" list");
    }
    std::vector<PortForward> rules;
    rules.reserve(list->size());
    for (const Json& item : *list) {
        if (!item.is_array() || item.size() != 3 || !isPort(item[0]) || !item[1].is_string() || !isPort(item[2])) {
            // Each accepted item added one rule, so rules.size() is the zero-based index of the
            // failing one.
            return invalid("rule " + std::to_string(rules.size()) +
                           " is not [port, host, port]: " + item.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        rules.push_back({item[0].get<int>(), item[1].get<std::string>(), item[2].get<int>()});
    }
    return rules;
}

// The alternatives split the range by digits: "65535" matches the last one, while "65536" and
// "080" match none.
bool isPortText(const QString& text)
{
    // Anchored at both ends: "$" alone would also let a text with a trailing line break through.
    static const QRegularExpression kPort(QRegularExpression::anchoredPattern(
        R"(([0-9]|[1-9]\d|[1-9]\d{2}|[1-9]\d{3}|[1-5]\d{4}|6[0-4]\d{3}|65[0-4]\d{2}|655[0-2]\d|6553[0-5]))"));
    return kPort.match(text).hasMatch();
}

} // namespace ui
