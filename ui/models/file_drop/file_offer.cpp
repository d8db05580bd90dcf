/*
 * Reads a peer's JSON list of files into entries whose names are single path components, and finds
 * free local paths for them. Malformed input is skipped or replaced by a default, field by field,
 * so one bad element does not cost the others. The `taken` set is the state that links calls to
 * uniqueTarget: the caller passes the same set for a whole offer, because paths already handed out
 * may not exist on disk yet.
 */
#include "file_offer.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace ui {

namespace {

// A value that is not a string becomes its JSON text, so the name 7 is read as "7". A missing or
// null name gives an empty string, which keptName then refuses.
std::string textOf(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

bool keptName(const std::string& name)
{
    // The length 3 is given explicitly because the set holds a NUL, which would otherwise end the
    // literal.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::int64_t sizeOf(const nlohmann::ordered_json& object)
{
    const auto it = object.find("size");
    if (it == object.end()) {
        return 0;
    }
    // This test comes first because is_number_integer also holds for unsigned values: read as
    // signed, 18446744073709551615 would turn into -1 and end up as 0 instead of the maximum.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(value);
    }
    if (it->is_number_integer()) {
        return std::max<std::int64_t>(it->get<std::int64_t>(), 0);
    }
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || value <= 0) {
            return 0;
        }
        // 2^63 itself does not fit.
        return value >= 9223372036854775808.0 ? std::numeric_limits<std::int64_t>::max() : std::int64_t(value);
    }
    return 0;
}

} // namespace

std::vector<OfferedFile> decodeFileOffer(std::string_view files)
{
    std::vector<OfferedFile> kept;
    // With exceptions off, unparsable text gives a discarded value, which the array test below
    // turns away too.
    const auto list = nlohmann::ordered_json::parse(files, nullptr, false);
    if (!list.is_array()) {
        return kept;
    }
    for (const auto& element : list) {
        if (!element.is_object()) {
            continue;
        }
        OfferedFile file;
        file.name = textOf(element, "name");
        if (!keptName(file.name)) {
            continue;
        }
        file.path = textOf(element, "path");
        const auto isDir = element.find("is_dir");
        file.isDir = isDir != element.end() && isDir->is_boolean() && isDir->get<bool>();
        file.size = sizeOf(element);
        kept.push_back(std::move(file));
    }
    return kept;
}

std::optional<std::string> uniqueTarget(const std::string& dir, const std::string& name, std::set<std::string>& taken)
{
    namespace fs = std::filesystem;
    const fs::path asPath(name);
    // "archive.tar.gz" splits into "archive.tar" and ".gz", giving "archive.tar (2).gz"; ".bashrc"
    // has no extension and gives ".bashrc (2)".
    const std::string base = asPath.stem().string();
    const std::string ext = asPath.extension().string();
    for (std::uint64_t n = 1;; ++n) {
        const std::string candidate =
            (fs::path(dir) / (n == 1 ? name : base + " (" + std::to_string(n) + ")" + ext)).string();
        if (taken.count(candidate)) {
            continue;
        }
        std::error_code ec;
        const auto status = fs::symlink_status(candidate, ec);
        // The type is tested before `ec`, since a missing file, the wanted result, can be reported
        // with an error code as well.
        if (status.type() == fs::file_type::not_found) {
            taken.insert(candidate);
            return candidate;
        }
        if (ec) {
            return std::nullopt;
        }
    }
}

std::string downloadsFolder()
{
    const QString system = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!system.isEmpty()) {
        return system.toStdString();
    }
    std::string home = ".";
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (const char* value = std::getenv(name); value && *value) {
            home = value;
            break;
        }
    }
    return (std::filesystem::path(home) / "Downloads").string();
}

} // namespace ui
