/*
 * Answers each platform query from a stored field, read under the same mutex the setters take, so
 * a test may change answers while another thread asks for them. The network and host answers are
 * whole Results, which lets a test store an error as easily as a value. Only the UUID answer
 * changes by being read, since each read may use up one scheduled failure.
 */
#include "fake_platform.h"

#include "environment.h"

namespace qel_common::testing {

std::optional<std::string> FakePlatform::environment(std::string_view name)
{
    return platform::darwin::Environment::get(name);
}

std::optional<std::string> FakePlatform::home_of(std::uint32_t)
{
    std::lock_guard lock(mutex_);
    return home_;
}

std::optional<std::string> FakePlatform::login_name(std::uint32_t)
{
    std::lock_guard lock(mutex_);
    return login_;
}

std::uint32_t FakePlatform::real_uid()
{
    std::lock_guard lock(mutex_);
    return real_uid_;
}

std::uint32_t FakePlatform::effective_uid()
{
    std::lock_guard lock(mutex_);
    return effective_uid_;
}

Result<std::string> FakePlatform::host_name()
{
    std::lock_guard lock(mutex_);
    return host_name_;
}

Result<std::vector<LinkEntry>> FakePlatform::link_entries()
{
    std::lock_guard lock(mutex_);
    return links_;
}

Result<std::string> FakePlatform::platform_uuid()
{
    std::lock_guard lock(mutex_);
    // Counted before the outcome is known, so failed reads are in uuid_reads() too.
    ++uuid_reads_;
    // After fail_uuid(2) the first two reads fail and take the count to 1 and 0, and the third
    // returns uuid_. The inner check keeps the unsigned count from wrapping below 0 when only
    // always_fail_ is set.
    if (always_fail_ || failures_left_ > 0) {
        if (failures_left_ > 0) {
            --failures_left_;
        }
        return make_error(ErrorKind::NotConnected, std::string(kUuidError));
    }
    return uuid_;
}

void FakePlatform::set_account(std::optional<std::string> home, std::optional<std::string> login)
{
    std::lock_guard lock(mutex_);
    home_ = std::move(home);
    login_ = std::move(login);
}

void FakePlatform::set_uids(std::uint32_t real, std::uint32_t effective)
{
    std::lock_guard lock(mutex_);
    real_uid_ = real;
    effective_uid_ = effective;
}

void FakePlatform::set_host_name(Result<std::string> answer)
{
    std::lock_guard lock(mutex_);
    host_name_ = std::move(answer);
}

Result<std::vector<Ipv4Entry>> FakePlatform::ipv4_entries()
{
    std::lock_guard lock(mutex_);
    return ipv4_;
}

void FakePlatform::set_ipv4_entries(Result<std::vector<Ipv4Entry>> answer)
{
    std::lock_guard lock(mutex_);
    ipv4_ = std::move(answer);
}

void FakePlatform::set_link_entries(Result<std::vector<LinkEntry>> answer)
{
    std::lock_guard lock(mutex_);
    links_ = std::move(answer);
}

void FakePlatform::fail_uuid(unsigned count, std::string uuid)
{
    std::lock_guard lock(mutex_);
    failures_left_ = count;
    // Ends an earlier fail_uuid_always(), which would otherwise hide the count; with a count of 0
    // the next read succeeds.
    always_fail_ = false;
    uuid_ = std::move(uuid);
}

void FakePlatform::fail_uuid_always()
{
    std::lock_guard lock(mutex_);
    always_fail_ = true;
}

unsigned FakePlatform::uuid_reads() const
{
    std::lock_guard lock(mutex_);
    return uuid_reads_;
}

} // namespace qel_common::testing
