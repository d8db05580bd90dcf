/*
 * Turns a version and a build date into one line for display, and reads the same two strings from
 * a JSON object. describeBuild() reshapes the date into a form that parseBuildMoment() accepts; a
 * date that can't be read is left out and the version stands alone.
 */
#include "describe_build.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRegularExpression>

namespace ui {
namespace {

// Only these two ISO 8601 forms are read: a date alone, and a date with hours and minutes.
std::optional<QDateTime> parseBuildMoment(const QString& text)
{
    static const QRegularExpression dateOnly("^\\d{4}-\\d{2}-\\d{2}$");
    static const QRegularExpression dateAndTime("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}Z?$");
    if (dateOnly.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // The pattern checks only the shape; a 30th of February matches it and is refused here.
        if (!date.isValid()) {
            return std::nullopt;
        }
        return QDateTime(date, QTime(0, 0));
    }
    if (!dateAndTime.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    // A trailing Z is read as UTC and converted, so both forms end up in local time.
    return text.endsWith('Z') ? moment.toLocalTime() : moment;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, '0');
}

} // namespace

std::string describeBuild(std::string_view version, std::string_view buildDate)
{
    // ASCII digits only: without the Unicode option \d does not take other scripts' digits.
    static const QRegularExpression versionPart("^\\d+(\\.\\d+)*");
    const QString versionText = QString::fromUtf8(version.data(), qsizetype(version.size()));
    const auto match = versionPart.match(versionText);
    // "1.2.3-beta" becomes "1.2.3"; a version that doesn't start with a digit is shown whole.
    const std::string shown = match.hasMatch() ? match.captured(0).toStdString() : std::string(version);

    QString date = QString::fromUtf8(buildDate.data(), qsizetype(buildDate.size()));
    // Noted before truncate(16) cuts the suffix off. "YYYY-MM-DD hh:mm:ss UTC" becomes
    // "YYYY-MM-DDThh:mmZ", while a bare date of 10 characters passes unchanged.
    const bool utc = date.endsWith("UTC");
    if (date.size() >= 16) {
        date.truncate(16);
        if (const auto space = date.indexOf(' '); space >= 0) {
            date[space] = 'T';
        }
    }
    if (utc) {
        date += 'Z';
    }
    const auto moment = parseBuildMoment(date);
    if (!moment) {
        return shown;
    }
    const QDate day = moment->date();
    const QTime time = moment->time();
    const QString when = twoDigits(day.day()) + "." + twoDigits(day.month()) + "." + QString::number(day.year()) +
                         ", " + twoDigits(time.hour()) + ":" + twoDigits(time.minute());
    return shown + " \u00B7 " + when.toStdString();
}

std::optional<InstalledBuild> readInstalledBuild(std::string_view json)
{
    // With exceptions off, malformed text gives a discarded value instead of a throw.
    const auto object = nlohmann::ordered_json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        return std::nullopt;
    }
    InstalledBuild build;
    for (auto [key, into] : {std::pair{"version", &build.version}, std::pair{"build_date", &build.buildDate}}) {
        auto it = object.find(key);
        if (it == object.end()) {
            // A missing key leaves its field as constructed, but a value that isn't a string, null
            // included, rejects the whole object.
            continue;
        }
        if (!it->is_string()) {
            return std::nullopt;
        }
        *into = it->get<std::string>();
    }
    return build;
}

} // namespace ui
