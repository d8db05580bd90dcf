/*
 * Runs mktemp, hdiutil and ditto in turn to copy an app bundle out of a disk image into the
 * staging folder. Each step needs the one before it: the mount folder must exist before the
 * attach, and the copy reads from the mounted image. Once the attach has succeeded, a scope guard
 * calls detach_dmg on every later return, whether the copy worked or not.
 */
#include "bundle_image.h"

#include "staging_tool_output.h"
#include "tool_runner.h"
#include "update_paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

using qel_common::ErrorKind;
using qel_common::make_error;

// Detaches on every way out once the image is attached.
class AttachedImage
{
public:
    explicit AttachedImage(std::filesystem::path mount_point)
        : mount_point_(std::move(mount_point))
    {}
    // A copy would detach the same mount point a second time, and the first detach could come
    // while the image is still being read.
    AttachedImage(const AttachedImage&) = delete;
    AttachedImage& operator=(const AttachedImage&) = delete;
    ~AttachedImage() { detach_dmg(mount_point_); }

private:
    std::filesystem::path mount_point_;
};

} // namespace

qel_common::Result<void> mount_dmg_and_copy(const std::filesystem::path& image,
                                            const std::filesystem::path& staging_dir, std::string_view app_name)
{
    auto& runner = tool_runner();
    const auto tools = tool_paths();
    auto made = runner.run(tools.mktemp, {"-d", mktemp_template(path_layout(), kMountDirPrefix)});
    if (!made) {
        return made.error();
    }
    auto mount_text = mount_dir_from_mktemp(*made);
    if (!mount_text) {
        return mount_text.error();
    }
    const std::filesystem::path mount_point = *mount_text;

    auto attached =
        runner.run(tools.hdiutil, {"attach", "-nobrowse", "-mountpoint", mount_point.string(), image.string()},
                   kCopyToolTimeLimit);
    if (!attached) {
        return attached.error();
    }
    // Having a result only means that the tool ran; its exit status tells whether it worked. The
    // guard does not exist yet, so the mount folder is removed here.
    if (!exited_successfully(attached->wait_status)) {
        ::rmdir(mount_point.c_str());
        return make_error(ErrorKind::Other, "Failed to attach DMG image at " + image.string() + ": " +
                                                exit_status_debug(attached->wait_status));
    }
    // Created only after a successful attach, and given a name so that it lives until the function
    // returns. An unnamed temporary would detach at once, before the copy.
    const AttachedImage detach_on_return(mount_point);

    const std::string bundle_name = std::string(app_name) + ".app";
    const auto source = mount_point / bundle_name;
    const auto destination = staging_dir / bundle_name;
    auto copied = runner.run(tools.ditto, {source.string(), destination.string()}, kCopyToolTimeLimit);
    if (!copied) {
        return copied.error();
    }
    if (!exited_successfully(copied->wait_status)) {
        return make_error(ErrorKind::Other, "Failed to copy application from " + source.string() + " to " +
                                                destination.string() + ": " + exit_status_debug(copied->wait_status));
    }
    struct stat info
    {};
    // A successful exit from ditto is not enough: the bundle must also be found at its
    // destination. Whatever errno stat leaves, the caller gets NotFound.
    if (::stat(destination.c_str(), &info) != 0) {
        return make_error(ErrorKind::NotFound,
                          "Copy operation failed - destination not found at " + destination.string());
    }
    return {};
}

void detach_dmg(const std::filesystem::path& mount_point)
{
    (void)tool_runner().run(tool_paths().hdiutil, {"detach", mount_point.string(), "-force"});
    ::rmdir(mount_point.c_str());
}

} // namespace libtarnwick::updater
